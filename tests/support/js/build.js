import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const BUILD_DIR = process.env.COPPERLEAF_BUILD_DIR ?? fileURLToPath(new URL("../../../build/release", import.meta.url));

/** A product of the release build, or of the build folder that COPPERLEAF_BUILD_DIR names. */
export const built = (relativePath) => path.resolve(BUILD_DIR, relativePath);

const PREVIOUS_DIR = process.env.COPPERLEAF_PREVIOUS_BUILD_DIR;
let previousDriver;

/**
 * The command driver of the release before this one, built by build-previous-release beside this one's, unless
 * COPPERLEAF_PREVIOUS_BUILD_DIR names a build of it.
 */
export function previousReleaseDriver() {
  if (PREVIOUS_DIR) return path.resolve(PREVIOUS_DIR, "bin/command-driver");
  if (!previousDriver) {
    const script = fileURLToPath(new URL("../build-previous-release", import.meta.url));
    const { status, stdout, stderr, error } = spawnSync(script, { encoding: "utf8" });
    if (error || status !== 0) throw new Error(`${script} failed: ${error?.message ?? ""}\n${stdout}${stderr}`);
    previousDriver = fileURLToPath(new URL("../../../build/previous/build/bin/command-driver", import.meta.url));
  }
  return previousDriver;
}
