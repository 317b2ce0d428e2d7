import assert from "node:assert/strict";
import { it } from "node:test";
import { DISABLED, ENABLED, FOCUSED, HIDDEN, numbered, openApp, project, VISIBLE } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const WINDOW = "[aria-label=shop的时间范围]";
const HOURS = "[aria-label=shop的自定义小时数]";
const TRACK = "[aria-label='追踪项目：shop']";

async function openSettings(t, options) {
  const app = await openApp(t, options);
  await app.click("#open-settings");
  return app;
}

/** Saves, and returns what the page sent. */
async function save(app) {
  await app.click("#save-settings");
  return app.bridge.takeCalls("save_config")[0]?.config;
}

describeInBrowser("the settings dialog", () => {
  it("takes full paths and plain conversation ids by hand, and nothing else", async (t) => {
    const app = await openSettings(t, { config: { projects: [{ ...project("/home/dev/shop"), lookback_hours: 36 }] } });
    const add = async (field, text) => {
      await app.fill(field, text);
      await app.press("Enter");
    };
    await add("#add-project-path", "/");
    await app.expect({ "#settings-message": "修改保存后生效" });
    for (const path of ["~/", "work/shop", "C:folder"]) {
      await add("#add-project-path", path);
      await app.expect({ "#settings-message.error": /^请填写完整项目路径/, "#project-picker strong": ["shop"] });
    }
    await app.click(TRACK);
    for (const path of [" C:\\Code\\ ", "~/notes", "/home/dev/shop//"]) await add("#add-project-path", path);
    await app.expect({
      "#project-picker .enabled label:first-child": ["notes ~/notes", "Code C:\\Code", "shop /home/dev/shop"],
      "#whitelist-count": "3",
      [HOURS]: { value: "36" },
    });

    await app.click("#conversations-tab");
    for (const id of ["two words", "a/b", "a".repeat(257)]) {
      await add("#add-conversation-id", id);
      await app.expect({ "#settings-message.error": /^请粘贴对话 ID/, "#conversation-count": "0" });
    }
    await add("#add-conversation-id", "0123456789ab_-XYZ");
    await app.expect({ "#conversation-picker .enabled strong": ["对话 0123456789ab"], "#settings-dialog": VISIBLE });
  });

  it("saves on Enter in a text field only, and lets Enter press a button", async (t) => {
    const app = await openSettings(t, { answers: { discover_projects: () => [] } });
    for (const control of [TRACK, WINDOW, "#auto-install-updates"]) {
      await app.page.focus(control);
      await app.press("Enter");
      await app.expect({ "#settings-dialog": VISIBLE, [TRACK]: { checked: true } });
    }
    assert.deepEqual(app.bridge.takeCalls("save_config"), []);

    for (const [button, outcome] of [
      ["#discover-button", { "#discover-hint": /^发现 0 个项目/ }],
      ["#conversations-tab", { "#conversations-panel": VISIBLE }],
      ["#save-settings", { "#settings-dialog": HIDDEN }],
    ]) {
      await app.page.focus(button);
      await app.press("Enter");
      await app.expect(outcome);
    }
    assert.equal(app.bridge.takeCalls("save_config").length, 1);
  });

  it("filters the candidates by what an input method has committed", async (t) => {
    const projects = ["/home/dev/shop", "/home/dev/数据库"].map(project);
    const app = await openSettings(t, { config: { projects } });
    await app.compose("#project-search", "shu ju");
    await app.expect({ "#project-picker strong": ["shop", "数据库"] });
    await app.commit("数据");
    await app.expect({ "#project-picker strong": ["数据库"] });

    // WebKit sends the Enter that commits after the composition's end, but with the key code of an input method.
    await app.fill("#add-project-path", "/home/dev/笔记");
    await app.page.evaluate(() => {
      const enter = new KeyboardEvent("keydown", { key: "Enter", keyCode: 229, bubbles: true, cancelable: true });
      document.getElementById("add-project-path").dispatchEvent(enter);
    });
    await app.expect({ "#settings-message": "修改保存后生效", "#whitelist-count": "2" });
  });

  it("refuses a half-typed look-back only on a rule that is enabled", async (t) => {
    const app = await openSettings(t);
    await app.expect({ [HOURS]: HIDDEN });
    await app.choose(WINDOW, "168");
    await app.choose(WINDOW, "custom");
    await app.expect({ [HOURS]: { value: "168", focused: true } });
    for (const hours of ["", "1.5", "4294967296"]) {
      await app.fill(HOURS, hours);
      assert.equal(await save(app), undefined);
      await app.expect({
        [HOURS]: { ariaInvalid: "true" },
        "#settings-message": /^“shop”的自定义小时数须为 1–4294967295/,
      });
    }

    await app.click(TRACK);
    await app.expect({ [HOURS]: DISABLED, [WINDOW]: ENABLED });
    const { projects, auto_upload, start_at_login } = await save(app);
    assert.deepEqual(projects, [{ ...project("/home/dev/shop"), enabled: false }]);
    assert.deepEqual([auto_upload, start_at_login], [false, false]);
  });

  it("cleans the keywords up and sends the whole configuration, without the stored token", async (t) => {
    const app = await openSettings(t);
    const stored = await app.driver.invoke("get_config");
    for (const [lines, objection] of [
      [["🚀".repeat(129)], /^每个关键词最多 128 个字符/],
      [numbered(201), /^最多可设置 200 个/],
    ]) {
      await app.fill("#excluded-keywords", lines.join("\n"));
      assert.equal(await save(app), undefined);
      await app.expect({ "#settings-message.error": objection });
    }

    const kept = ["Secret", "É", "é", "🚀".repeat(128), ...numbered(196, "词")];
    await app.fill("#excluded-keywords", [" Secret ", "", "SECRET", ...kept].join("\n"));
    assert.deepEqual(await save(app), { ...stored, excluded_keywords: kept, collector_token: "", auto_upload: true });
    assert.deepEqual(app.bridge.takeCalls("check_update"), []);
  });

  it("merges discovered conversations into a list that is searched whole and shown by the hundred", async (t) => {
    const found = numbered(101, "对话").map((title, index) => ({
      session_id: `id-${index + 1}`,
      title: index === 0 ? "" : title,
      project: index === 0 ? "/home/dev/Oldest" : "/home/dev/shop",
      updated_at: new Date(Date.UTC(2031, 0, 1, index)).toISOString(),
    }));
    const conversations = ["unseen", "id-1"].map((session_id) => ({
      session_id,
      title: `我的 ${session_id}`,
      enabled: true,
    }));
    const app = await openSettings(t, { config: { conversations }, answers: { discover_conversations: () => found } });
    await app.click("#conversations-tab");
    await app.click("#discover-conversations-button");
    await app.expect({ "#conversation-picker .picker-row": 100, "#conversation-picker strong": "对话 101" });
    await app.click("[aria-label=对话候选下一页]");
    await app.expect({
      "#conversation-picker strong": ["我的 id-1", "我的 unseen"],
      "#conversation-picker .picker-footer > span": "共 102 个对话 · 第 2 / 2 页",
      "[aria-label=对话候选上一页]": FOCUSED,
    });
    await app.fill("#conversation-search", " oldest");
    await app.press("Enter");
    await app.expect({
      "#conversation-picker .two-lines": ["我的 id-1 id-1 /home/dev/Oldest · 更新于 01.01 08:00"],
      "#settings-dialog": VISIBLE,
    });
    await app.fill("#conversation-search", "nowhere");
    await app.expect({ "#conversation-picker": "没有匹配的对话，搜索会覆盖所有候选。" });

    const sent = (await save(app)).conversations;
    assert.deepEqual(sent[0], { session_id: "id-101", title: "对话 101", enabled: false, lookback_hours: 48 });
  });

  it("discovers and checks with what is saved only", async (t) => {
    const app = await openSettings(t);
    await app.fill("#codex-home", "/elsewhere");
    await app.click("#discover-button");
    await app.fill("#collector-token", "typed");
    await app.click("#check-server-button");
    await app.expect({
      "#settings-message.error": /^请先保存新的 Codex 目录/,
      "#server-status.error": /^请先保存新的服务地址/,
    });
    assert.deepEqual([...app.bridge.takeCalls("discover_projects"), ...app.bridge.takeCalls("check_server")], []);

    await app.fill("#collector-token", "");
    await app.server.order("revoke_token", { token: app.server.token });
    await app.click("#check-server-button");
    await app.expect({ "#server-status.error": /令牌|密钥/, "#check-server-button": ENABLED });
    assert.equal(app.bridge.takeCalls("check_server").length, 1);
  });

  it("forgets an abandoned edit, its token and the discovery it began, but not a running check", async (t) => {
    const app = await openSettings(t, { answers: { discover_projects: () => [project("/home/dev/late")] } });
    app.bridge.holdNext("discover_projects");
    app.bridge.holdNext("check_server");
    await app.click("#discover-button");
    await app.click("#check-server-button");
    await app.click(TRACK);
    await app.fill("#collector-token", "typed");
    await app.press("Escape");
    await app.expect({ "#settings-dialog": HIDDEN, "#collector-token": { value: "" } });

    await app.press("Control+,");
    await app.expect({
      [TRACK]: { checked: true },
      "#server-status": "正在检查服务端连接…",
      "#check-server-button": DISABLED,
    });
    await app.release();
    await app.expect({
      "#project-picker strong": ["shop"],
      "#discover-hint": /^勾选整个项目/,
      "#server-status.success": VISIBLE,
    });
  });

  it("opens at its top, wherever it was left", async (t) => {
    const app = await openSettings(t, { config: { projects: numbered(20, "/home/dev/project").map(project) } });
    await app.click(".picker-row:nth-child(20) [type=checkbox]");
    await app.click("#auto-install-updates");
    await app.click("#cancel-settings");
    await app.click("#manage-projects");
    await app.expect({ "#settings-dialog .dialog-body": { scrollTop: 0 }, "#project-picker": { scrollTop: 0 } });
  });

  it("stays open while saving and after a refusal, and reports a failed scan apart from the save", async (t) => {
    const app = await openSettings(t);
    await app.fill("#server-url", app.server.untrusted);
    app.bridge.holdNext("save_config");
    await app.click("#save-settings");
    await app.click("#cancel-settings");
    // With nothing in between, not even a look at the page: a browser takes a repeated Escape as final.
    await app.page.keyboard.press("Escape");
    await app.page.keyboard.press("Escape");
    await app.press("Escape");
    await app.expect({ "#settings-message": "正在保存…", "#save-settings": DISABLED });
    await app.release();
    await app.expect({
      "#settings-message.error": /^更换服务端网址后/,
      "#server-url": { value: app.server.untrusted },
    });

    await app.fill("#server-url", app.server.https);
    app.bridge.failNext("scan_prompts", "磁盘已满");
    await app.press("Enter");
    await app.expect({ "#settings-dialog": HIDDEN, "#error-message": /^设置已保存，补扫失败：磁盘已满。设置仍然有效/ });
  });
});
