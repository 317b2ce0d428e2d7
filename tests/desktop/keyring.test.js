import assert from "node:assert/strict";
import fs from "node:fs";
import { describe } from "node:test";
import { PROMPT, scenario } from "./scene.js";
import { until } from "./session.js";

const listed = async (page) => (await page.invoke("list_prompts", { query: {} })).items.map(({ preview }) => preview);

const says = (page, pattern) => until(async () => pattern.test((await page.invoke("runtime_status")).message));

/** Leaves an earlier run behind that has uploaded `PROMPT`, and a prompt that was typed since. */
async function syncOnceAndQuit(scene, typedSince) {
  const { program, page } = await scene.open();
  await page.saveConfig(scene.syncing);
  await page.invokeWhenIdle("upload_now");
  await program.quit();
  scene.typeIntoCodex("second", typedSince);
}

/** The page shows the archive and the settings as they were left, and takes decisions. */
async function assertUsable(page) {
  await page.shows("body", PROMPT);
  const { token_configured, auto_upload, start_at_login } = await page.invoke("get_config");
  assert.ok(token_configured && auto_upload && start_at_login);
  const [{ id, status }] = (await page.invoke("list_prompts", { query: {} })).items;
  assert.equal(status, "uploaded");
  await page.invokeWhenIdle("set_excluded", { ids: [id], excluded: true });
}

describe("the token", { concurrency: true }, () => {
  scenario("belongs to one data folder, however its path is written, and doesn't outlast it", async (scene) => {
    const hasToken = async (folder) => {
      const { program, page } = await scene.open({ env: { COPPERLEAF_DATA_DIR: folder } });
      const { token_configured } = await page.invoke("get_config");
      await program.quit();
      return token_configured;
    };
    const { program, page } = await scene.open();
    await page.saveConfig(scene.syncing);
    await program.quit();

    fs.symlinkSync(scene.dataFolder, scene.inHome("link"));
    assert.equal(await hasToken(scene.inHome("other")), false);
    assert.equal(await hasToken("link/"), true);

    fs.rmSync(scene.dataFolder, { recursive: true });
    assert.equal(await hasToken(scene.dataFolder), false);
  });

  scenario("can't be saved without a Secret Service, while all else works", async (scene) => {
    await scene.session.stopKeyring();
    const { page } = await scene.open();
    await page.saveConfig(scene.tracking);
    await page.invokeWhenIdle("scan_prompts");
    assert.deepEqual(await listed(page), [PROMPT]);

    await assert.rejects(page.saveConfig(scene.syncing), /请安装.*gnome-keyring/);
    assert.equal((await page.invoke("get_config")).token_configured, false);
    assert.ok(!fs.existsSync(scene.autostartEntry));
  });

  scenario("is never taken for missing while the keyring is locked or gone", async (scene) => {
    const { session } = scene;
    const { page } = await scene.open();
    await page.saveConfig(scene.syncing);
    await page.invokeWhenIdle("scan_prompts");

    await session.lockKeyring();
    await assert.rejects(page.invokeWhenIdle("scan_prompts"), /已锁定/);
    await session.stopKeyring();
    await assert.rejects(page.invokeWhenIdle("scan_prompts"), /系统密钥环/);

    await session.startKeyring();
    assert.equal((await page.invoke("get_config")).token_configured, true);
    assert.deepEqual(await listed(page), [PROMPT]);
  });
});

describe("the keyring", { concurrency: true }, () => {
  scenario("may be locked at the start and its dialog cancelled", async (scene) => {
    const { session } = scene;
    await syncOnceAndQuit(scene, "typed while locked");
    await session.startPrompter();
    await session.lockKeyring();

    const program = scene.launch();
    await program.trayMenu();
    const page = await program.page();
    await says(page, /正在等待解锁/);
    await assertUsable(page);
    await session.answerKeyringDialog({ unlock: false });
    await says(page, /已锁定/);

    // The user can ask for the dialog. Its failure stays the message until the schedule has made another pass.
    await program.chooseInTray("立即上传");
    await session.answerKeyringDialog({ unlock: false });
    await says(page, /已锁定，请解锁后重试/);
    await says(page, /已锁定，解锁后自动继续/);
    assert.deepEqual(await session.keyringDialogs(), []);

    const anotherProgram = session.run("secret-tool", "lookup", "data-folder", scene.dataFolder);
    await session.answerKeyringDialog({ unlock: true });
    assert.equal(await anotherProgram, scene.server.token);
    await scene.uploaded("typed while locked");
  });

  scenario("may start later than the program", async (scene) => {
    await syncOnceAndQuit(scene, "typed too early");
    await scene.session.stopKeyring();

    const { page } = await scene.open();
    await says(page, /无法连接系统密钥环/);
    await assertUsable(page);
    await scene.session.startKeyring();
    await scene.uploaded("typed too early");
  });

  scenario("may end while its dialog is open, and is asked again when it is back", async (scene) => {
    const { session } = scene;
    await syncOnceAndQuit(scene, "typed before the crash");
    await session.startPrompter();
    await session.lockKeyring();

    const page = await scene.launch().page();
    await until(async () => (await session.keyringDialogs()).length > 0);
    await session.stopKeyring();
    await says(page, /无法连接系统密钥环|没有响应/);
    await session.startKeyring({ login: false });
    await session.answerKeyringDialog({ unlock: true });
    await scene.uploaded("typed before the crash");
  });

  scenario("is created for the first token, unless the user cancels that", async (scene) => {
    const { session } = scene;
    await session.stopKeyring();
    fs.rmSync(scene.inHome(".local/share/keyrings"), { recursive: true });
    await session.startKeyring({ login: false });
    await session.startPrompter();

    const { page } = await scene.open();
    const refused = assert.rejects(page.saveConfig(scene.syncing), /^Error: 尚未创建系统密钥环/);
    await session.answerKeyringDialog({ unlock: false });
    await refused;
    assert.ok(!fs.existsSync(scene.autostartEntry));
  });
});
