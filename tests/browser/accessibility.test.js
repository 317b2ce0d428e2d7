import assert from "node:assert/strict";
import { it } from "node:test";
import axe from "axe-core";
import { FOCUSED, HIDDEN, openDemo, row, VISIBLE } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const MAX_TABS = 120;

/** Each view and dialog, and the clicks that lead there from the one before. */
const SCREENS = {
  "queue with a long prompt": [`${row(2)} .row-open`, ".detail-conversation summary", "#select-all"],
  "empty list": ["[data-status=withdrawn]"],
  history: ["#nav-history"],
  "update dialog": ["#open-updates", "#install-update"],
  "settings, projects": ["#close-updates", "#open-settings"],
  "settings, conversations": ["#conversations-tab", "#discover-conversations-button"],
};

async function onEveryScreen(app, check) {
  for (const [screen, clicks] of Object.entries(SCREENS)) {
    for (const selector of clicks) await app.click(selector);
    assert.deepEqual(await app.page.evaluate(check), [], screen);
  }
}

async function tabTo(app, selector) {
  for (let presses = 0; presses < MAX_TABS; presses += 1) {
    if (await app.page.evaluate((wanted) => document.activeElement.matches(wanted), selector)) return;
    await app.page.keyboard.press("Tab");
  }
  assert.fail(`the Tab key does not reach ${selector}`);
}

describeInBrowser("access and layout", () => {
  it("can be worked by keyboard alone", async (t) => {
    const app = await openDemo(t);
    const use = async (selector, key = "Enter") => {
      await tabTo(app, selector);
      await app.press(key);
    };
    await use(".scope-entry[title^='/Projects/city-guide']");
    await app.expect({ ".scope-entry.active": { focused: true, innerText: "city-guide" } });
    await app.press("/");
    await app.expect({ "#search-input": { focused: true, value: "" } });
    await app.press("/");
    await app.expect({ "#search-input": { value: "/" } });

    await tabTo(app, "[role=tab]");
    for (const [key, status] of [
      ["ArrowLeft", "uncertain"],
      ["ArrowRight", ""],
      ["End", "uncertain"],
      ["Home", ""],
      ["ArrowRight", "pending"],
    ]) {
      await app.press(key);
      await app.expect({ [`[data-status='${status}'][aria-selected=true]`]: FOCUSED });
    }
    await use(`${row(2)} .row-open`);
    await use(".detail-footer button");
    await app.expect({ "#tab-excluded": "5" });

    await app.press("Control+,");
    await use("#projects-tab", "ArrowRight");
    await use("#conversation-picker input", "Space");
    await use("#save-settings");
    await app.expect({ "#window-range-text": /^项目规则/, ".scope-label": ["项目 3", "单个对话 1"] });
  });

  it("names the settings shortcut after the platform's own key", async (t) => {
    for (const [platform, hint] of [
      ["Linux x86_64", "Ctrl ,"],
      ["Win32", "Ctrl ,"],
      ["MacIntel", "⌘ ,"],
    ]) {
      const app = await openDemo(t, { init: `Object.defineProperty(navigator, "platform", { value: "${platform}" })` });
      await app.expect({ "#settings-shortcut": hint });
    }
  });

  it("gives axe nothing serious to find, the palette's contrast aside", async (t) => {
    const app = await openDemo(t);
    await app.page.clock.resume();
    await app.page.evaluate(axe.source);
    await app.page.evaluate(() => {
      // The brand and the rows are named for what they do, not by all the text they show.
      window.axe.configure({ rules: [{ id: "label-content-name-mismatch", selector: ":not(#brand, .row-open)" }] });
    });
    await onEveryScreen(app, async () => {
      const { violations } = await window.axe.run({ preload: false, rules: { "color-contrast": { enabled: false } } });
      return violations
        .filter(({ impact }) => impact === "serious" || impact === "critical")
        .map(({ id, nodes }) => `${id}: ${nodes.map((node) => node.target)}`);
    });
  });

  for (const [width, height, expected] of [
    [1600, 960, { ".sidebar": { offsetWidth: 230 }, "#open-document": VISIBLE }],
    [980, 660, { ".sidebar": { offsetWidth: 184 }, "#open-document": HIDDEN, "#window-badge": VISIBLE }],
    [850, 660, { ".sidebar": { offsetWidth: 155 }, "#window-badge": HIDDEN, "#settings-shortcut": HIDDEN }],
  ]) {
    it(`fits a window of ${width} × ${height}, however long a title is`, async (t) => {
      const app = await openDemo(t);
      await app.page.setViewportSize({ width, height });
      await app.expect(expected);
      await onEveryScreen(app, () => {
        const panels =
          ".app-shell, .sidebar, .top-bar, .prompt-list, .detail-scroll, .history-list, .dialog-body, .picker";
        return [...document.querySelectorAll(panels)]
          .filter((panel) => panel.scrollWidth > panel.clientWidth)
          .map((panel) => panel.className);
      });
    });
  }
});
