import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { it } from "node:test";
import { makeRelease } from "../support/js/release.js";
import { DISABLED, ENABLED, eventually, HIDDEN, openApp, VISIBLE } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const OFFER = { state: "available", latest_version: "1.0.0", can_install: true };

/** Has the page poll, and find the back end's status amended like this. */
async function report(app, status) {
  app.bridge.amend("update_status", status);
  await app.advance(30_000);
}

describeInBrowser("software updates", () => {
  it("finds, downloads and installs a release on request", async (t) => {
    let release, program;
    const app = await openApp(t, {
      config: { auto_install_updates: false },
      prepare(folder) {
        release = makeRelease(path.join(folder, "release"), { version: "9000.0.0", notes: "更快了", program: "new" });
        program = path.join(folder, "copperleaf");
        writeFileSync(program, "old");
        return ["--update-key", release.keyFile, "--install-path", program];
      },
    });
    await app.click("#open-updates");
    await app.click("#check-updates");
    await app.expectAfterPolling({ "#update-state-title": "当前已是最新版本", "#install-update": HIDDEN });

    await release.publish(app.server);
    await app.click("#check-updates");
    await app.expectAfterPolling({
      "#update-latest": "v9000.0.0",
      "#update-notes": "更快了",
      "#install-update": ENABLED,
    });

    await app.server.order("misbehave", { route: "downloads/", hold: "at_half_of_body" });
    await app.click("#install-update");
    assert(await app.server.order("wait_until_holding"));
    await app.expectAfterPolling({ "#update-progress-bytes": /^[1-9]\d* B \/ \d+ B$/, "#check-updates": DISABLED });
    await app.server.order("release");

    // The installation would follow by itself after the pending sync, but the driver has no schedule to run one.
    await app.expectAfterPolling({ "#update-state-title": "更新已准备好" });
    await app.click("#install-update");
    await eventually(() => assert(app.driver.restarted));
    assert.equal(readFileSync(program, "utf8"), "new");
  });

  it("shows a release's notes only while that release is found", async (t) => {
    let release;
    const app = await openApp(t, {
      config: { auto_install_updates: false },
      prepare(folder) {
        release = makeRelease(path.join(folder, "release"), { version: "9000.0.0", notes: "更快了", program: "new" });
        return ["--update-key", release.keyFile];
      },
    });
    const found = { "#update-latest": "v9000.0.0", "#update-notes": "更快了", "#install-update": ENABLED };
    const none = "此版本未提供额外更新说明。";
    const cases = [
      [
        "withdrawn",
        () => app.server.order("set_feed", { feed: null }),
        { "#update-state-title": "当前已是最新版本", "#update-latest": "未获取" },
      ],
      [
        "refused",
        () => app.server.order("set_policy", { minimum_version: "9000.0.1" }),
        { "#update-state-title": "版本要求暂时无法确认", "#update-latest": "未获取" },
      ],
    ];
    await app.click("#open-updates");
    for (const [, change, expected] of cases) {
      await release.publish(app.server);
      await app.server.order("set_policy", { minimum_version: "0.0.0" });
      await app.click("#check-updates");
      await app.expectAfterPolling(found);
      await change();
      await app.click("#check-updates");
      await app.expectAfterPolling({ ...expected, "#update-notes": none, "#install-update": HIDDEN });
    }

    // A check that fails while the release is still held offers it again, with its notes.
    await app.server.order("set_policy", { minimum_version: "0.0.0" });
    await app.click("#check-updates");
    await app.expectAfterPolling(found);
    await app.server.order("misbehave", { route: "api/updates/", status: 503 });
    await app.click("#check-updates");
    await app.expectAfterPolling({ ...found, "#update-message": /^无法完整获取更新/ });
  });

  it("blocks the upload when the server demands a newer version", async (t) => {
    const app = await openApp(t);
    await app.server.order("set_policy", { minimum_version: "v9000.0.0", latest_version: "v9000.0.1" });
    await app.click("#open-updates");
    await app.click("#check-updates");
    await app.expectAfterPolling({
      "#update-minimum": "v9000.0.0",
      "#update-latest": "v9000.0.1",
      "#update-required-note": VISIBLE,
    });
    await app.press("Escape");
    await app.expect({
      "#upgrade-banner:not(.optional)": /^必须更新至 v9000\.0\.0 或以上才能上传.* 查看更新$/,
      "#update-nav-version": /需要升级$/,
      "#update-nav-dot.required": VISIBLE,
      "#upload-label": "升级后可上传",
      "#upload-button": DISABLED,
      "#scan-button": ENABLED,
    });
  });

  it("puts an optional update off until a newer one comes or the server changes", async (t) => {
    const app = await openApp(t);
    for (const latest_version of ["1.0.0", "1.0.1"]) {
      await report(app, { ...OFFER, latest_version });
      await app.expect({ "#upgrade-banner.optional": new RegExp(`^发现新版本 v${latest_version}`) });
      await app.click("#upgrade-later");
      await app.advance(30_000);
      await app.expect({ "#upgrade-banner": HIDDEN, "#update-nav-version": /有新版本$/ });
    }

    await app.click("#open-settings");
    await app.fill("#server-url", `${app.server.https}other/`);
    await app.fill("#collector-token", app.server.token);
    await app.click("#save-settings");
    assert.equal(app.bridge.takeCalls("check_update").length, 1);
    await app.expectAfterPolling({ "#upgrade-banner": VISIBLE });
  });

  it("draws each phase", async (t) => {
    const app = await openApp(t);
    await app.click("#open-updates");
    const bar = (position, ariaValueText) => ({ "#update-progress": { position, ariaValueText } });
    const download = (downloaded_bytes, total_bytes) => ({ state: "downloading", downloaded_bytes, total_bytes });
    const cases = [
      [{ state: "checking" }, { "#check-updates:disabled": "正在检查…", "#update-footnote": /^检查更新期间/ }],
      [
        { state: "up_to_date" },
        { "#update-state-icon.up_to_date[data-icon=check]": VISIBLE, "#update-notes": /^此版本未提供/ },
      ],
      [{ ...OFFER, can_install: false }, { "#install-update:disabled": "安装并重启" }],
      [
        { ...OFFER, busy: true },
        { "#install-update": DISABLED, "#update-footnote": /^扫描或上传正在进行/ },
      ],
      [
        { ...OFFER, latest_version: null },
        { "#install-update": HIDDEN, "#update-latest": "未获取" },
      ],
      [download(512, 2048), { "#update-progress-bytes": "512 B / 2.0 KB", ...bar(0.25, "已下载 25%") }],
      [download(1_048_576, null), { "#update-progress-bytes": "1.0 MB", ...bar(-1, "已下载 1.0 MB") }],
      [download(-1, 1023), { "#update-progress-bytes": "0 B / 1023 B" }],
      [
        { state: "installing" },
        { "#upload-label": "正在更新…", "#update-auto-install": DISABLED, ...bar(-1, "正在安装，请保持应用运行") },
      ],
      [{ state: "ready" }, { "#scan-button": DISABLED, ...bar(1, "安装完成，正在重启…") }],
      [
        { state: "failed", error_kind: "policy" },
        { "#update-state-title": "版本要求暂时无法确认", "#check-updates": "重新检查" },
      ],
      [{ state: "failed" }, { "#update-state-title": "更新未完成", "#update-progress-area": HIDDEN }],
      [{ state: "unheard_of" }, { "#update-state-title": "准备检查更新" }],
    ];
    for (const [status, expected] of cases) {
      await report(app, status);
      await app.expect(expected);
    }
  });

  it("lets the answer to a check win over a status that was asked for earlier", async (t) => {
    const app = await openApp(t, { answers: { check_update: () => OFFER } });
    app.bridge.holdNext("update_status");
    await app.click("#open-updates");
    await app.click("#check-updates");
    await app.release();
    await app.expect({ "#update-state-title": "发现新版本" });
  });

  it("does not restart over unsaved settings", async (t) => {
    const app = await openApp(t);
    await report(app, OFFER);
    await app.click("#upgrade-action");
    await app.press("Control+,");
    await app.page.dispatchEvent("#install-update", "click");
    await app.expect({ "#update-local-error": "请先保存或取消设置，再安装并重启。" });
    assert.deepEqual(app.bridge.takeCalls("install_update"), []);
  });

  it("stores the automatic-installation switch, and turns it back when that fails", async (t) => {
    const app = await openApp(t);
    await app.click("#open-updates");
    app.bridge.failNext("set_auto_install_updates", "请稍后重试");
    await app.click("#update-auto-install");
    await app.expect({
      "#update-auto-install": { checked: true, disabled: false },
      "#update-local-error": "请稍后重试",
      "#error-banner": HIDDEN,
    });

    await app.click("#update-auto-install");
    await app.expect({ "#toast": /^已关闭自动安装/, "#update-footnote": /^自动安装已关闭/ });
    assert.equal((await app.driver.invoke("get_config")).auto_install_updates, false);
    await app.press("Control+,");
    await app.expect({ "#auto-install-updates": { checked: false } });
  });
});
