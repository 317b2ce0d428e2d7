import assert from "node:assert/strict";
import { mkdirSync, renameSync, symlinkSync } from "node:fs";
import path from "node:path";
import { it } from "node:test";
import { allHistory, writeSession } from "../support/js/codex-home.js";
import { DISABLED, ENABLED, FOCUSED, HIDDEN, numbered, openApp, POLL_MS, row } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const SHOP = "/home/dev/shop";
const STATUSES = ".prompt-row .status-label";
const TICKED = ".row-check:checked + .row-open .row-preview";

const typeIntoCodex = (app, text) =>
  writeSession(app.codexHome, { id: "later", cwd: SHOP, prompts: [text], minutesAgo: 0 });

/** Runs a command behind the page's back, as the schedule does, and lets the page's poll notice. */
async function inBackground(app, command) {
  await app.driver.invoke(command);
  await app.advance(POLL_MS);
}

async function tick(app, ...numbers) {
  for (const number of numbers) await app.click(`${row(number)} .row-check`);
}

describeInBrowser("work in the background", () => {
  it("shows in the history that is open, and in the queue behind it", async (t) => {
    const app = await openApp(t);
    // The history that was asked for before the upload ended answers after the one asked for since.
    app.bridge.holdNext("upload_history");
    await app.click("#nav-history");
    await inBackground(app, "upload_now");
    await app.release();
    await app.expect({
      ".history-count": "3条",
      "#refresh-history": ENABLED,
      "#nav-count": "0",
      "#upload-label": "暂无待上传",
    });
    await app.click("#nav-queue");
    await app.expect({ [STATUSES]: Array(3).fill("已上传"), ".detail-footer button": "撤回网站上的这条" });
  });

  it("shows on the way back from the history, though no poll has come yet", async (t) => {
    const app = await openApp(t);
    await app.click("#nav-history");
    await app.driver.invoke("upload_now");
    await app.click("#nav-queue");
    await app.expect({ [STATUSES]: Array(3).fill("已上传"), ".detail-footer button": "撤回网站上的这条" });
  });

  it("is not hidden by an exclusion that came too late", async (t) => {
    const app = await openApp(t);
    await app.click("[data-status=pending]");
    await app.driver.invoke("upload_now");
    await app.click("text=不上传这条");
    await app.expect({
      "#error-message": /^1 条提示词已在后台上传/,
      "#toast": HIDDEN,
      "#summary-uploaded": "3",
      "#summary-excluded": "0",
    });
  });

  it("excludes a row by the id that it had before it moved with its project, and promises nothing", async (t) => {
    const app = await openApp(t);
    const [before, after] = ["before", "after"].map((name) => path.join(app.codexHome, name));
    mkdirSync(before);
    writeSession(app.codexHome, { id: "moving", cwd: before, prompts: ["私事"] });
    await app.driver.configure({ projects: [allHistory(before)] });
    await inBackground(app, "scan_prompts");

    renameSync(before, after);
    symlinkSync(after, before);
    await app.driver.invoke("scan_prompts");
    await app.click("text=不上传这条");
    await app.expect({ "#error-message": /^1 条提示词已在后台变动/, "#toast": HIDDEN, [STATUSES]: ["已排除"] });
  });

  it("leaves the ticks, the focus and the reader's place alone", async (t) => {
    const prompts = ["一行\n".repeat(500), ...numbered(2)];
    const app = await openApp(t, { sessions: [{ id: "long", cwd: SHOP, prompts }] });
    await app.click(".detail-conversation summary");
    await app.page.evaluate(() => (document.querySelector(".detail-scroll").scrollTop = 700));
    await tick(app, 3);

    // A scan that found nothing, noticed in the middle of a click.
    await app.page.hover(`${row(2)} .row-check`);
    await app.page.mouse.down();
    await inBackground(app, "scan_prompts");
    await app.page.mouse.up();
    const untouched = {
      [TICKED]: numbered(2),
      ".detail-scroll": { scrollTop: 700 },
      ".detail-conversation": { open: true },
    };
    await app.expect(untouched);

    typeIntoCodex(app, "刚输入的");
    await inBackground(app, "scan_prompts");
    await app.expect({ ...untouched, ".prompt-row": 4, [`${row(3)} .row-check`]: FOCUSED });

    // What did change is redrawn, behind a dialog too.
    await app.click("#open-settings");
    await app.fill("#excluded-keywords", "写到一半");
    await inBackground(app, "upload_now");
    await app.expect({
      [TICKED]: [],
      "#bulk-actions": HIDDEN,
      ".detail-topline .status-label": "已上传",
      "#excluded-keywords": { focused: true, value: "写到一半" },
    });
  });

  it("keeps a tick made during the reload, and excludes no row that has left the page", async (t) => {
    const app = await openApp(t, { sessions: [{ id: "full", cwd: SHOP, prompts: numbered(40) }] });
    await tick(app, 40);
    typeIntoCodex(app, "刚输入的");
    app.bridge.holdNext("list_prompts");
    await inBackground(app, "scan_prompts");
    await tick(app, 2);
    await app.release();
    await app.expect({ [TICKED]: ["提示词 2"], "#selected-count": "已选 1 条" });

    // Nor does the reload that follows a decision on another prompt cost the tick.
    await app.click("text=不上传这条");
    await app.click("#exclude-selected");
    await app.click("[data-status=excluded]");
    await app.expect({ ".row-preview": numbered(2) });
  });

  it("gives the ticks back after a reload that failed, on request or with the next poll", async (t) => {
    const app = await openApp(t);
    await tick(app, 2);
    for (const retry of [() => app.click("text=重新读取"), () => app.advance(POLL_MS)]) {
      app.bridge.failNext("list_prompts", "数据库被锁定");
      await inBackground(app, "scan_prompts");
      await app.expect({ "#prompt-list h2": "未能读取提示词", "#select-all": DISABLED, "#bulk-actions": HIDDEN });
      await retry();
      await app.expect({ [TICKED]: ["提示词 2"] });
    }
  });

  it("is noticed when it ends just after the first page was read", async (t) => {
    let uploaded;
    const app = await openApp(t);
    app.bridge.answers.list_prompts = async (args, ask) => {
      const page = await ask();
      uploaded ??= await app.driver.invoke("upload_now");
      return page;
    };
    await app.page.reload();
    await app.settle();
    assert(uploaded);
    await app.advance(POLL_MS);
    await app.expect({ [STATUSES]: Array(3).fill("已上传") });
  });
});
