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

/** Installs the shipped program, publishes what `change` makes of it, and opens the window's offer of that update. */
async function offerUpdate(scene, change, args = []) {
  await scene.session.run("minisign", "-G", "-W", "-p", "test.pub", "-s", "test.key");
  const oldProgram = programTrusting(scene.inHome("test.pub"));
  const newProgram = Buffer.from(change(oldProgram.toString("latin1")), "latin1");
  const executable = scene.inHome("my programs/copperleaf");
  writeProgram(executable, oldProgram);
  writeProgram(scene.inHome("release/copperleaf"), newProgram);
  await publish(scene, "release");

  const { program, page } = await scene.openWith(
    { ...scene.syncing, auto_install_updates: false },
    { executable, args },
  );
  await page.press("#open-updates");
  await page.shows("#update-latest", VERSION);
  return { program, page, executable, oldProgram, newProgram };
}

/** Like `offerUpdate`, and asks for that update. */
async function updateTo(scene, change, args) {
  const offered = await offerUpdate(scene, change, args);
  await offered.page.press("#install-update");
  return offered;
}

scenario("the program installs a signed update over itself, and the new one takes over", async (scene) => {
  const { session, server } = scene;
  const args = ["an argument"];
  const { program, executable, newProgram } = await updateTo(scene, (bytes) => `${bytes}a later build`, args);
  assert.equal(await program.ended, 0);

  const { pid } = await until(() => session.processes().find(({ name }) => name === "copperleaf"));
  assert.ok(fs.readFileSync(`/proc/${pid}/exe`).equals(newProgram));
  assert.equal(processFile(pid, "cmdline"), `${executable}\0${args[0]}\0`);
  // The new program has the old one's settings and token if it uploads. It is asked so, and not through its page:
  // started by the old program, it took over an inspector address that may still have been the old one's.
  scene.typeIntoCodex("after", "更新之后");
  await scene.uploaded("更新之后");
  assert.equal((await server.order("prompts")).at(-1).content, "更新之后");
});

scenario("a signed release that needs a missing library leaves the working program in place", async (scene) => {
  const needAnotherSqlite = (bytes) => bytes.replace("libsqlite3.so.0", "libsqlite3.so.9");
  const { program, page, executable, oldProgram } = await updateTo(scene, needAnotherSqlite);
  await Promise.race([page.shows("#update-message", "更新未安装成功；当前应用和本机数据已保留"), program.ended]);
  assert.ok(fs.readFileSync(executable).equals(oldProgram), "the program was replaced");
  assert.deepEqual(fs.readdirSync(path.dirname(executable)), ["copperleaf"]);

  await program.quit();
  scene.typeIntoCodex("second", "更新被拒绝之后");
  scene.launch({ executable });
  await scene.uploaded("更新被拒绝之后");
});

scenario(
  "a release that leaves the version as it was installs once by itself, and then shows as failed",
  async (scene) => {
    const { session, server } = scene;
    await session.run("minisign", "-G", "-W", "-p", "test.pub", "-s", "test.key");
    const program = programTrusting(scene.inHome("test.pub"));
    const executable = scene.inHome("my programs/copperleaf");
    writeProgram(executable, program);
    const first = await scene.open({ executable });
    await first.page.saveConfig({ ...scene.syncing, auto_install_updates: true });
    await first.program.quit();

    // As a failed build leaves it: the program that runs, packed and announced as the new version.
    writeProgram(scene.inHome("release/copperleaf"), program);
    await publish(scene, "release");
    await server.order("set_policy", { minimum_version: "0.0.0", latest_version: VERSION });
    const installing = scene.launch({ executable });
    assert.equal(await installing.ended, 0);

    // The program that the installation started has no inspector of its own for sure, so it is ended, and what it
    // left is read by the next start, which holds the release back as well.
    const { pid } = await until(() => session.processes().find(({ name }) => name === "copperleaf"));
    await until(() => processFile(pid, "comm"));
    process.kill(pid);
    await until(() => !session.processes().some(({ name }) => /^(copperleaf|WebKit)/.test(name)));
    const { page } = await scene.open({ executable });
    await page.press("#open-updates");
    await page.shows("#update-state-title", "安装未完成");
    await page.shows("#update-message", "更新未安装成功；当前应用和本机数据已保留");
    assert.equal((await server.order("requests", { route: "downloads/" })).length, 1);
    assert.equal((await page.invoke("update_status")).error_kind, "install");
  },
);

scenario("an installation cut short is offered again at the next start, and then installs", async (scene) => {
  const { session, server } = scene;
  await server.order("set_policy", { minimum_version: "0.0.0", latest_version: VERSION });
  const { program, page, executable, oldProgram, newProgram } = await offerUpdate(
    scene,
    (bytes) => `${bytes}a later build`,
  );
  // The system ends the program as it writes the last byte of the new one, as a logout or a kill might.
  await session.run("prlimit", `--pid=${program.pid}`, `--fsize=${newProgram.length - 1}:`, "--core=0");
  await page.press("#install-update");
  assert.equal(await program.ended, "SIGXFSZ");
  assert.ok(fs.readFileSync(executable).equals(oldProgram), "the program was replaced");
  const programs = path.dirname(executable);
  assert.equal(fs.readdirSync(programs).length, 2, "the program ended before it wrote the new one");
  await until(() => !session.processes().some(({ name }) => /^(copperleaf|WebKit)/.test(name)));

  const next = await scene.open({ executable });
  const settled = await until(async () => {
    const status = await next.page.invoke("update_status");
    return !["idle", "checking"].includes(status.state) && status;
  });
  assert.equal(settled.state, "available");
  assert.deepEqual(fs.readdirSync(programs), ["copperleaf"]);
  await next.page.press("#open-updates");
  await next.page.press("#install-update");
  assert.equal(await next.program.ended, 0);
  const { pid } = await until(() => session.processes().find(({ name }) => name === "copperleaf"));
  assert.ok(fs.readFileSync(`/proc/${pid}/exe`).equals(newProgram));
});
