import assert from "node:assert/strict";
import fs from "node:fs";
import { describe } from "node:test";
import { PROMPT, scenario } from "./scene.js";

const listed = async (page) => (await page.invoke("list_prompts", { query: {} })).items.map(({ preview }) => preview);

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
