import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe } from "node:test";
import { scenario } from "./scene.js";
import { until } from "./session.js";

const BUSY = "正在扫描、上传或安装更新，请稍后重试";
const LATER_PROMPT = "再加上运费";
const modeOf = (file) => fs.statSync(file).mode & 0o777;

describe("the process", { concurrency: true }, () => {
  scenario("outlives its window, which the tray or a second launch brings back", async (scene) => {
    const { session } = scene;
    const { program } = await scene.open();
    const labels = (await program.trayMenu()).map(({ label }) => label);
    assert.deepEqual(labels, ["打开 Copperleaf", "扫描提示词", "立即上传", "退出"]);

    assert.notDeepEqual(program.webProcesses(), []);
    await program.closeWindow();
    await until(() => program.webProcesses().length === 0);
    await program.chooseInTray("打开 Copperleaf");
    await (await program.page()).shows("#list-count", "0");

    const { id } = await program.window();
    await session.run("xdotool", "windowminimize", "--sync", id);
    assert.equal(await scene.launch({ args: ["--background"] }).ended, 0);
    await until(async () => (await session.run("xdotool", "getactivewindow").catch(() => "")) === id);
    assert.equal((await program.windows()).length, 1);

    assert.equal(await program.quit(), 0);
  });

  scenario(
    "is the one instance even without a session bus, and blocks nobody once killed",
    async (scene) => {
      const { program: first } = await scene.open();
      await first.closeWindow();
      assert.equal(await scene.launch({ env: { XDG_RUNTIME_DIR: undefined } }).ended, 0);
      await first.page();

      await first.kill("SIGKILL");
      await until(async () => (await first.windows()).length === 0);
      const { program: next } = await scene.open();
      assert.equal(await next.kill("SIGTERM"), 0);
    },
    { bus: false },
  );

  scenario("starts at login while it syncs, and then uploads unattended without a window", async (scene) => {
    const { program, page } = await scene.open();
    await page.saveConfig(scene.syncing);
    assert.equal(await program.quit(), 0);

    scene.typeIntoCodex("second", LATER_PROMPT);
    await scene.session.run("sh", "-c", `gio launch "$0" >/dev/null 2>&1`, scene.autostartEntry);
    await scene.uploaded(LATER_PROMPT);
    await program.trayMenu();
    assert.deepEqual(await program.windows(), []);
    assert.equal(await program.quit(), 0);
  });

  scenario("restores a lost login entry at start, and removes it when syncing ends", async (scene) => {
    const first = await scene.open();
    assert.ok(!fs.existsSync(scene.autostartEntry));
    await first.page.saveConfig(scene.syncing);
    await first.program.quit();
    fs.rmSync(scene.autostartEntry);

    const { page } = await scene.open();
    assert.ok(fs.existsSync(scene.autostartEntry));
    await page.saveConfig({ projects: [] });
    assert.ok(!fs.existsSync(scene.autostartEntry));
  });

  scenario("starts all the same when the login entry can't be written, and says so", async (scene) => {
    const { program, page } = await scene.open();
    await page.saveConfig(scene.syncing);
    await program.quit();
    fs.rmSync(scene.autostartEntry);
    fs.mkdirSync(scene.autostartEntry);

    // The first pass would replace the message with its own.
    await scene.server.order("misbehave", { route: "api/collector/", hold: "before_answer" });
    await (await scene.launch().page()).shows("#runtime-message", "本机采集继续运行，但开机启动尚未注册：");
  });

  scenario("scans and uploads from the tray, and reports a refusal in the status", async (scene) => {
    const { program, page } = await scene.openWith(scene.syncing);
    scene.typeIntoCodex("second", LATER_PROMPT);
    await program.chooseInTray("扫描提示词");
    await until(async () => (await page.invoke("list_prompts", { query: {} })).total === 2);
    await page.idle();
    assert.equal((await scene.server.order("prompts")).length, 1);

    await scene.server.order("misbehave", { route: "api/collector/", hold: "before_answer", times: 1 });
    await program.chooseInTray("立即上传");
    assert.ok(await scene.server.order("wait_until_holding"));
    await program.chooseInTray("扫描提示词");
    await until(async () => (await page.invoke("runtime_status")).message === BUSY);
    await scene.server.order("release");
    await scene.uploaded(LATER_PROMPT);
  });

  scenario("survives closing the window, and quits at once, in the middle of a command", async (scene) => {
    const { server } = scene;
    const { program, page } = await scene.openWith(scene.syncing);
    scene.typeIntoCodex("second", LATER_PROMPT);
    const startHeldUpload = async (inPage) => {
      await server.order("misbehave", { route: "api/collector/", hold: "before_answer", times: 1 });
      await inPage.evaluate(() => void window.copperleaf.invoke("upload_now"));
      assert.ok(await server.order("wait_until_holding"));
    };

    await startHeldUpload(page);
    await program.closeWindow();
    await server.order("release");
    await scene.uploaded(LATER_PROMPT);

    await program.chooseInTray("打开 Copperleaf");
    const reopened = await program.page();
    await reopened.idle();
    await startHeldUpload(reopened);
    assert.equal(await program.quit(), 0);
    assert.doesNotMatch(await program.errors, /CRITICAL/);
  });

  scenario("makes its data private at every start", async (scene) => {
    const folder = scene.inHome("elsewhere/data");
    const database = path.join(folder, "copperleaf.sqlite");
    const startAndQuit = async () => {
      assert.equal(await scene.launch({ args: ["--background"], env: { COPPERLEAF_DATA_DIR: folder } }).quit(), 0);
      assert.deepEqual([modeOf(folder), modeOf(database)], [0o700, 0o600]);
    };
    await startAndQuit();
    fs.chmodSync(folder, 0o755);
    fs.chmodSync(database, 0o644);
    await startAndQuit();
    assert.ok(!fs.existsSync(scene.dataFolder));
  });

  scenario("says why it can't start", async (scene) => {
    fs.mkdirSync(path.join(scene.dataFolder, "copperleaf.sqlite"), { recursive: true });
    for (const [env, reason] of [
      [{}, "无法打开本地记录数据库"],
      [{ DISPLAY: undefined }, "无法连接图形界面"],
    ]) {
      const program = scene.launch({ env });
      assert.equal(await program.ended, 1);
      assert.match(await program.errors, new RegExp(`Copperleaf 无法启动：${reason}`));
    }
  });
});
