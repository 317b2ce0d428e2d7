import path from "node:path";
import { fileURLToPath } from "node:url";

const BUILD_DIR = process.env.COPPERLEAF_BUILD_DIR ?? fileURLToPath(new URL("../../../build/release", import.meta.url));

/** A product of the release build, or of the build folder that COPPERLEAF_BUILD_DIR names. */
export const built = (relativePath) => path.resolve(BUILD_DIR, relativePath);
