import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

/**
 * Packs `program` as a release in a new `folder` and signs it with a throwaway key.
 * Returns the file of the public key, and a function that offers the release on a stand-in server.
 */
export function makeRelease(folder, { version, notes, program }) {
  const name = `copperleaf-${version}.tar.gz`;
  const inFolder = (file) => path.join(folder, file);
  const run = (tool, ...args) => execFileSync(tool, args, { cwd: folder });

  mkdirSync(folder);
  writeFileSync(inFolder("copperleaf"), program, { mode: 0o755 });
  run("tar", "-czf", name, "copperleaf");
  run("minisign", "-G", "-W", "-p", "key.pub", "-s", "key.secret");
  run("minisign", "-S", "-s", "key.secret", "-t", `version:${version}`, "-m", name);
  const signature = readFileSync(inFolder(`${name}.minisig`), "base64");

  return {
    keyFile: inFolder("key.pub"),
    async publish(server) {
      const url = `${server.https}downloads/updates/${name}`;
      await server.order("add_package", { name, file: inFolder(name) });
      await server.order("set_feed", { feed: { version, notes, url, signature } });
    },
  };
}
