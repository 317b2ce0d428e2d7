import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import path from "node:path";
import { it } from "node:test";
import { DISABLED, ENABLED, HIDDEN, numbered, openApp, project, row } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const run = (status, count, message) => ({
  id: "0123456789abcdefgh",
  started_at: "2031-10-19T06:05:00Z",
  status,
  count,
  message,
});

describeInBrowser("scan, upload and history", () => {
  it("holds the other actions back while a scan runs", async (t) => {
    const app = await openApp(t);
    await app.click(`${row(1)} .row-check`);
    app.bridge.holdNext("scan_prompts");
    await app.click("#scan-button");
    await app.click("#exclude-selected", { force: true });
    await app.advance(30_000);
    await app.expect({
      "#runtime-message": /^正在按各自范围扫描/,
      "#upload-label": "正在处理…",
      "#upload-button": DISABLED,
      "#scan-button": DISABLED,
      ".detail-footer button": DISABLED,
      "#exclude-selected": DISABLED,
    });
    assert.deepEqual(app.bridge.takeCalls("set_excluded"), []);

    await app.release();
    await app.expect({ "#upload-button": ENABLED, "#runtime-dot": { className: "status-dot on" } });
    await app.advance(4499);
    await app.expect({ "#toast": "扫描完成，发现 0 条新提示词。" });
    await app.advance(1);
    await app.expect({ "#toast": HIDDEN });
  });

  it("shows every decision unavailable while an upload runs, and a second scan while a scan does", async (t) => {
    const app = await openApp(t);
    await app.click(`${row(2)} .row-check`);
    app.bridge.holdNext("upload_now");
    await app.click("#upload-button");
    await app.expect({ "#exclude-selected": DISABLED, ".detail-footer button": DISABLED });
    await app.release();

    const untracked = { id: "notes", cwd: "/home/dev/notes", prompts: ["笔记"] };
    const empty = await openApp(t, { sessions: [untracked], config: { projects: [project("/home/dev/shop")] } });
    empty.bridge.holdNext("scan_prompts");
    await empty.click("#prompt-list button");
    await empty.expect({ "#prompt-list button": { textContent: "扫描一次", disabled: true } });
    await empty.release();
    await empty.expect({ "#prompt-list button": ENABLED });
  });

  it("shows the first three warnings of a scan, or its failure", async (t) => {
    const app = await openApp(t);
    for (const [count, ending] of [
      [3, ""],
      [5, "。其他提示请查看应用日志。"],
    ]) {
      app.bridge.amend("scan_prompts", { warnings: numbered(count, "警告") });
      await app.click("#scan-button");
      await app.expect({ "#error-message": `扫描提示：警告 1；警告 2；警告 3${ending}` });
    }
    app.bridge.failNext("scan_prompts", "目录不存在");
    await app.click("#scan-button");
    await app.expect({ "#error-message": "目录不存在", "#scan-button": ENABLED });
  });

  it("names the file and line at which a scan stopped, and nothing that the line holds", async (t) => {
    const app = await openApp(t);
    const file = path.join(app.codexHome, "sessions", "rollout-shop-session.jsonl");
    appendFileSync(file, '{"type":"event_msg","payload":"不给别人看"}\n');
    await app.click("#scan-button");
    await app.expect({ "#error-message": `读取会话记录失败，位于 ${file} 第 5 行`, "#scan-button": ENABLED });
  });

  it("sums the runs of an upload up in a toast", async (t) => {
    const app = await openApp(t);
    const cases = [
      [[], { "#toast.success": "没有新的可上传提示词。", "#error-banner": HIDDEN }],
      [[run("uploaded", 8), run("uploaded", 15)], { "#toast.success": "已上传 23 条提示词到共享归档。" }],
      [[run("withdrawn", 0, "已被撤回")], { "#toast.success": "已被撤回", "#error-banner": HIDDEN }],
      [
        [run("uploaded", 8), run("uncertain", 2, "没有回执")],
        { "#toast.info": "已上传 8 条提示词到共享归档。", "#error-message": "结果待核实：没有回执" },
      ],
      [[run("paused", 0, "稍后继续")], { "#error-message": "未完成上传：稍后继续" }],
    ];
    for (const [runs, expected] of cases) {
      app.bridge.answers.upload_now = () => runs;
      await app.click("#upload-button");
      await app.expect(expected);
    }
  });

  it("recovers from a failed history read and shows at most thirty runs", async (t) => {
    const app = await openApp(t, { answers: { upload_history: () => Array(31).fill(run("paused", 2, "说明")) } });
    app.bridge.failNext("upload_history", "数据库被锁定");
    await app.click("#nav-history");
    await app.expect({ "#history-list": "上传记录未能读取 数据库被锁定 重新读取", "#refresh-history": ENABLED });
    await app.click("#history-list button");
    await app.expect({
      ".history-row": Array(30).fill("10.19 14:05 2031年 星期日 paused 2条 说明 批次 0123456789abcdef"),
    });
  });
});
