import assert from "node:assert/strict";
import { it } from "node:test";
import { DISABLED, eventually, FOCUSED, HIDDEN, openApp, row } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const COPY = ".detail-topline button";

const clipboard = (app) => app.page.evaluate(() => navigator.clipboard.readText());

describeInBrowser("the detail panel", () => {
  it("shows and copies a long prompt page by page, and keeps the page across a visit to the history", async (t) => {
    const prompts = [`${"长".repeat(65_536)}🚀`, "短的"];
    const app = await openApp(t, { sessions: [{ id: "long", cwd: "/home/dev/shop", prompts }] });
    await app.expect({
      ".detail-meta": /全文 65,537 字符$/,
      ".detail-pagination strong": "第 1 / 2 页",
      [COPY]: { title: "复制本页" },
    });

    await app.click("[aria-label=下一页提示词正文]");
    await app.expect({ ".prompt-content": "🚀", ".next": DISABLED, ".previous": FOCUSED });
    await app.click(COPY);
    await eventually(() => app.expect({ "#toast": "已复制当前页正文。" }));
    assert.equal(await clipboard(app), "🚀");

    await app.click("#nav-history");
    await app.expect({ "#detail-panel *": 0 });
    await app.click("#brand");
    await app.expect({ ".prompt-content": "🚀" });
    await app.click(`${row(2)} .row-open`);
    await app.expect({ ".detail-pagination": HIDDEN, [COPY]: { title: "复制提示词全文" } });
  });

  it("explains a prompt whose upload is unconfirmed, and names a conversation that has no title", async (t) => {
    const app = await openApp(t);
    app.bridge.amend("prompt_detail_page", { status: "uncertain", session_title: "" });
    await app.click(`${row(2)} .row-open`);
    await app.click(".detail-conversation summary");
    await app.expect({
      ".detail-conversation": "所属对话 未命名对话 完整标题 未命名对话 对话 ID shop-session",
      ".detail-notice.uncertain": /^服务端回执尚未确认/,
      ".detail-footer button": "不上传这条",
    });
  });

  it("falls back on the copy command, and says so when that fails too", async (t) => {
    const app = await openApp(t);
    await app.page.evaluate(() => Object.defineProperty(navigator, "clipboard", { configurable: true }));
    await app.click(COPY);
    await app.expect({ "#toast": "已复制提示词全文。", ".clipboard-helper": 0, [COPY]: FOCUSED });

    await app.page.evaluate(() => (document.execCommand = () => false));
    await app.click(COPY);
    await app.expect({ "#toast.info": "复制未完成：请选中全文后使用系统复制快捷键。" });
    await app.page.evaluate(() => delete navigator.clipboard);
    assert.equal(await clipboard(app), "提示词 1");
  });

  it("reads one prompt at a time, and of those chosen meanwhile only the last", async (t) => {
    const app = await openApp(t);
    const { items } = await app.driver.invoke("list_prompts", { query: {} });
    app.bridge.takeCalls("prompt_detail_page");
    app.bridge.holdNext("prompt_detail_page");
    for (const number of [1, 2, 3]) await app.click(`${row(number)} .row-open`);
    await app.expect({ "#detail-panel h2": "正在读取提示词", "[aria-pressed=true] .row-preview": ["提示词 3"] });
    assert.deepEqual(app.bridge.takeCalls("prompt_detail_page"), [{ id: items[0].id, page: 1 }]);

    await app.release();
    await app.expect({ ".prompt-content": "提示词 3" });
    assert.deepEqual(app.bridge.takeCalls("prompt_detail_page"), [{ id: items[2].id, page: 1 }]);
  });

  it("shows its empty state beside an empty list, despite a late answer or a visit to the history", async (t) => {
    const app = await openApp(t);
    app.bridge.holdNext("prompt_detail_page");
    await app.click(`${row(2)} .row-open`);
    await app.click("[data-status=withdrawn]");
    await app.release();
    await app.expect({ "#detail-panel h2": "留存之前，仔细看一眼" });
    await app.click("#nav-history");
    await app.click("#nav-queue");
    await app.expect({ "#detail-panel h2": "留存之前，仔细看一眼" });
  });

  it("keeps a failed read to itself and offers to try again", async (t) => {
    const app = await openApp(t);
    app.bridge.failNext("prompt_detail_page", "数据库被锁定");
    await app.click(`${row(2)} .row-open`);
    await app.expect({ "#detail-panel": "正文未能读取 数据库被锁定 重试", "#error-banner": HIDDEN });
    await app.click("#detail-panel button");
    await app.expect({ ".prompt-content": "提示词 2" });
  });
});
