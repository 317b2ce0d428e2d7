import assert from "node:assert/strict";
import { it } from "node:test";
import { DISABLED, ENABLED, openApp, POLL_MS } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

function startHidden() {
  Object.defineProperty(document, "hidden", { value: true, writable: true });
}

async function setHidden(app, hidden) {
  await app.page.evaluate((value) => {
    document.hidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await app.settle();
}

/** The dialog tells of its closing a moment after the click. */
function closeUpdates(app) {
  return app.page.evaluate(async () => {
    const closed = new Promise((resolve) =>
      document.getElementById("update-dialog").addEventListener("close", resolve),
    );
    document.getElementById("close-updates").click();
    await closed;
  });
}

const callCounts = (app, ...commands) => commands.map((command) => app.bridge.takeCalls(command).length);

describeInBrowser("polling", () => {
  it("rests while the window is hidden and catches up when it is shown", async (t) => {
    const app = await openApp(t, { init: startHidden });
    const polls = () => callCounts(app, "runtime_status", "update_status");
    await app.advance(3 * POLL_MS);
    await app.expect({ ".prompt-row": 3 });
    assert.deepEqual(polls(), [0, 1]);

    app.bridge.holdNext("update_status");
    await setHidden(app, false);
    await app.release();
    assert.deepEqual(polls(), [1, 1], "the runtime poll shares the update call that is under way");

    await setHidden(app, true);
    await app.advance(3 * POLL_MS);
    assert.deepEqual(polls(), [0, 0]);
  });

  it("reads the list again only once background work has ended or a scan has happened", async (t) => {
    const app = await openApp(t);
    assert.deepEqual(callCounts(app, "list_prompts"), [1]);
    await app.click("#upload-button");
    app.bridge.takeCalls("list_prompts");
    const poll = async (status) => {
      app.bridge.amend("runtime_status", status);
      await app.advance(POLL_MS);
      return app.bridge.takeCalls("list_prompts").length;
    };
    assert.equal(await poll({}), 0);

    assert.equal(await poll({ busy: true, message: "" }), 0);
    await app.expect({
      "#runtime-message": "正在后台处理…",
      "#scan-button": DISABLED,
      ".detail-footer button": DISABLED,
    });
    assert.equal(await poll({}), 1);
    await app.expect({ "#scan-button": ENABLED, ".detail-footer button": ENABLED });

    const scanned = { last_scan: "2020-01-02T03:04:05Z" };
    assert.deepEqual([await poll(scanned), await poll(scanned)], [1, 0]);
    await app.expect({ "#last-scan": "上次扫描 01.02 11:04" });
  });

  it("goes on after a failure, and stops for good when the page unloads", async (t) => {
    const app = await openApp(t);
    app.bridge.failNext("runtime_status", "数据库被锁定");
    await app.advance(POLL_MS);
    await app.expect({ "#runtime-message": "无法读取后台状态", "#runtime-dot": { className: "status-dot warn" } });
    await app.advance(POLL_MS);
    await app.expect({ "#runtime-dot": { className: "status-dot on" } });

    app.bridge.holdNext("update_status");
    await app.advance(1000);
    await app.page.evaluate(() => window.dispatchEvent(new Event("pagehide")));
    callCounts(app, "runtime_status", "update_status");
    await app.release();
    await app.advance(2 * POLL_MS);
    assert.deepEqual(callCounts(app, "runtime_status", "update_status"), [0, 0]);
  });

  it("reads the update status as often as its phase and the dialog call for", async (t) => {
    const app = await openApp(t);
    for (const [state, dialogOpen, reads] of [
      ["idle", false, 6],
      ["downloading", false, 6],
      ["up_to_date", false, 0],
      ["up_to_date", true, 2],
    ]) {
      app.bridge.amend("update_status", { state });
      await app.click("#open-updates");
      if (!dialogOpen) await closeUpdates(app);
      app.bridge.takeCalls("update_status");
      for (let second = 0; second < 6; second += 1) await app.advance(1000);
      assert.deepEqual(callCounts(app, "update_status"), [reads], `${state}, dialog open: ${dialogOpen}`);
    }
  });
});
