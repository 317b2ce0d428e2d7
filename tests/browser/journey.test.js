import assert from "node:assert/strict";
import { it } from "node:test";
import { writeSession } from "../support/js/codex-home.js";
import { DISABLED, ENABLED, HIDDEN, numbered, openApp, row, VISIBLE } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const SESSIONS = [
  {
    id: "shop-session",
    cwd: "/home/dev/shop",
    title: "结账流程",
    prompts: ["给购物车加上优惠券", "我的 SECRET 口令", "先别传这条"],
  },
  { id: "notes-session", cwd: "/home/dev/notes", title: "读书笔记", prompts: ["整理这一章"], minutesAgo: 10 },
  { id: "diary-session", cwd: "/home/dev/diary", title: "日记", prompts: ["不该被收录"], minutesAgo: 20 },
];

const uploadedTexts = async (server) => (await server.order("prompts")).map((prompt) => prompt.content).sort();

describeInBrowser("a user's road", () => {
  it("leads from the first start to an upload of just what was chosen", async (t) => {
    const app = await openApp(t, { sessions: SESSIONS, firstStart: true });
    await app.expect({
      "#setup-message": /^选择要追踪的项目/,
      "#schedule-state": "等待完成采集配置",
      "#prompt-list h2": "从一个项目或对话开始",
      "#last-scan": "尚未扫描",
      "#upload-button": DISABLED,
      "#demo-banner": HIDDEN,
    });

    // One project and one single conversation, with a keyword to keep at home.
    await app.click("text=设置追踪内容");
    await app.click("#discover-button");
    await app.expect({ "#project-picker strong": ["diary", "notes", "shop"], "#discover-hint": /^发现 3 个项目/ });
    await app.click("[aria-label='追踪项目：shop']");
    await app.click("#conversations-tab");
    await app.click("#discover-conversations-button");
    await app.click("[aria-label='追踪对话：读书笔记']");
    await app.choose("[aria-label='读书笔记的时间范围']", "all");
    await app.fill("#excluded-keywords", "secret");
    await app.click("#save-settings");
    await app.expect({
      "#settings-dialog": HIDDEN,
      "#toast": "设置已保存，历史补扫完成，发现 4 条新提示词。",
      ".scope-entry": ["全部追踪内容", "shop", "读书笔记"],
      ".prompt-row .status-label": ["待上传", "已排除", "待上传", "待上传"],
      ".project-tag": ["shop", "shop", "shop", "notes"],
      "#setup-message": /^待上传内容已准备好/,
      "#upload-button": { disabled: true, title: "请先配置服务地址和个人采集令牌" },
    });

    // The account.
    await app.click("#setup-action");
    await app.fill("#server-url", app.server.https);
    await app.fill("#collector-token", app.server.token);
    await app.click("#save-settings");
    await app.expect({
      "#setup-banner": HIDDEN,
      "#schedule-state": "每小时自动增量同步",
      "#schedule-description": /^下次 /,
    });
    await app.click("#open-settings");
    await app.click("#check-server-button");
    await app.expect({
      "#server-status.success": /^服务端连接成功/,
      "#collector-token": { value: "", placeholder: "已保存，留空保持不变" },
    });
    await app.click("#cancel-settings");

    await app.click(`${row(3)} .row-open`);
    await app.click("text=不上传这条");
    await app.expect({ "#upload-button": "上传 2 条", ".detail-notice": /^已永久排除/ });
    assert.deepEqual(await uploadedTexts(app.server), []);

    await app.click("#upload-button");
    await app.expect({
      "#toast": "已上传 2 条提示词到共享归档。",
      "#summary-uploaded": "2",
      "#upload-label": "暂无待上传",
      "#error-banner": HIDDEN,
    });
    assert.deepEqual(await uploadedTexts(app.server), ["整理这一章", "给购物车加上优惠券"]);

    await app.click("#nav-history");
    await app.expect({ "#page-title": "上传记录", ".history-row .status-label": ["已上传"], ".history-count": "2条" });
  });

  it("picks up a new prompt with a scan, ready to be excluded and restored", async (t) => {
    const app = await openApp(t);
    writeSession(app.codexHome, { id: "later", cwd: "/home/dev/shop", prompts: ["刚输入的"], minutesAgo: 0 });
    // No reload by the runtime poll may come to the rescue of a button that was drawn during the scan.
    app.bridge.failNext("runtime_status", "暂时无法读取");
    await app.click("#scan-button");
    await app.expect({ "#toast": "扫描完成，发现 1 条新提示词。", ".detail-footer button": ENABLED });

    await app.click(`${row(1)} .row-open`);
    await app.click("text=不上传这条");
    await app.expect({ [`${row(1)}.excluded .row-check`]: DISABLED, "#tab-excluded": "1", "#nav-count": "3" });
    await app.click("text=恢复待上传");
    await app.expect({ "#toast": "已恢复，上传前会重新查重。", ".prompt-content": "刚输入的", "#nav-count": "4" });
  });

  it("sends the user to the website to withdraw a prompt, and then shows it as withdrawn", async (t) => {
    const app = await openApp(t, { sessions: [{ id: "one", cwd: "/home/dev/shop", prompts: numbered(1) }] });
    await app.click("#upload-button");
    await app.click("text=撤回网站上的这条");
    const [{ id }] = await app.server.order("prompts");
    assert.deepEqual(app.driver.opened, [`${app.server.https}#mine?withdraw=${id}`]);
    await app.expect({ "#toast.info": /^已打开网站/, ".detail-topline .status-label": "已上传" });

    await app.server.order("withdraw", { id });
    await app.click("#scan-button");
    await app.expect({ "#tab-withdrawn": "1", ".detail-notice.withdrawn": VISIBLE, "#select-all": DISABLED });
    await app.click("text=打开我的归档");
    assert.equal(app.driver.opened.at(-1), app.server.https);
  });

  it("tells of an upload that the server broke off, in the banner and in the open history", async (t) => {
    const app = await openApp(t);
    await app.click("#nav-history");
    await app.expect({ "#history-list h2": "还没有上传记录" });
    await app.server.order("misbehave", { route: "api/collector/prompts", status: 500 });
    await app.click("#upload-button");
    await app.expect({
      "#error-message": /^上传失败：./,
      "#toast.info": "本次上传有未完成项，请查看上传记录。",
      ".history-row .status-label": ["上传失败"],
    });
    await app.click("#dismiss-error");
    await app.expect({ "#error-banner": HIDDEN });
  });
});
