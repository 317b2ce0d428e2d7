import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { built } from "../support/js/build.js";
import { scenario } from "./scene.js";
import { processFile, until } from "./session.js";

const VERSION = "9000.0.0";

/** The shipped executable with the key of `publicKeyFile` written over the built-in one, which is as long. */
function programTrusting(publicKeyFile) {
  const builtIn = fs.readFileSync(built("generated/config/product.hpp"), "utf8").match(/public_key = "(.+)"/)[1];
  const keyLine = fs.readFileSync(publicKeyFile, "utf8").split("\n")[1];
  const key = btoa(atob(builtIn).replace(/\n.+/, `\n${keyLine}`));
  assert.equal(key.length, builtIn.length);
  return Buffer.from(fs.readFileSync(built("bin/copperleaf"), "latin1").replaceAll(builtIn, key), "latin1");
}

function writeProgram(file, bytes) {
  fs.mkdirSync(path.dirname(file));
  fs.writeFileSync(file, bytes, { mode: 0o755 });
}

async function publish({ session, server }, folder) {
  await session.run("tar", "-czf", "release.tar.gz", "-C", folder, "copperleaf");
  await session.run("minisign", "-S", "-s", "test.key", "-t", `version:${VERSION}`, "-m", "release.tar.gz");
  const file = path.join(session.home, "release.tar.gz");
  await server.order("add_package", { name: "release.tar.gz", file });
  const signature = fs.readFileSync(`${file}.minisig`, "base64");
  await server.order("set_feed", {
    feed: { version: VERSION, url: `${server.https}downloads/updates/release.tar.gz`, signature },
  });
}

scenario("the program installs a signed update over itself, and the new one takes over", async (scene) => {
  const { session, server } = scene;
  await session.run("minisign", "-G", "-W", "-p", "test.pub", "-s", "test.key");
  const oldProgram = programTrusting(scene.inHome("test.pub"));
  const newProgram = Buffer.concat([oldProgram, Buffer.from("a later build")]);
  const executable = scene.inHome("my programs/copperleaf");
  writeProgram(executable, oldProgram);
  writeProgram(scene.inHome("release/copperleaf"), newProgram);
  await publish(scene, "release");

  const args = ["an argument"];
  const { program, page } = await scene.openWith(
    { ...scene.syncing, auto_install_updates: false },
    { executable, args },
  );
  await page.press("#open-updates");
  await page.shows("#update-latest", VERSION);
  await page.press("#install-update");
  assert.equal(await program.ended, 0);

  const { pid } = await until(() => session.processes().find(({ name }) => name === "copperleaf"));
  assert.ok(fs.readFileSync(`/proc/${pid}/exe`).equals(newProgram));
  assert.equal(processFile(pid, "cmdline"), `${executable}\0${args[0]}\0`);
  const config = await (await program.page()).invoke("get_config");
  assert.deepEqual([config.server_url, config.token_configured], [server.https, true]);
});
