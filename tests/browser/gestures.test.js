import assert from "node:assert/strict";
import { it } from "node:test";
import { HIDDEN, numbered, openApp, row, VISIBLE } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const DECIDE = ".detail-footer button";

const GESTURES = {
  "a double click": (app, selector) => app.doubleClick(selector),
  "a held Enter": (app, selector) => app.hold("Enter", selector),
  "a held Space": (app, selector) => app.hold("Space", selector),
};

const decisions = (app) => app.bridge.takeCalls("set_excluded").map(({ excluded }) => excluded);

describeInBrowser("one gesture, one action", () => {
  for (const [name, perform] of Object.entries(GESTURES)) {
    it(`decides once for ${name}, whichever answer is slow`, async (t) => {
      const app = await openApp(t, { sessions: [{ id: "shop", cwd: "/home/dev/shop", prompts: numbered(4) }] });
      for (const [index, slow] of [null, "set_excluded", "list_prompts", "prompt_detail_page"].entries()) {
        await app.click(`${row(index + 1)} .row-open`);
        if (slow) app.bridge.holdNext(slow);
        await perform(app, DECIDE);
        await app.release();
        assert.deepEqual(decisions(app), [true], `slow: ${slow}`);
      }

      // Here the restored prompt leaves the list, and the next one's button takes the place of its own.
      await app.click("[data-status=excluded]");
      await perform(app, DECIDE);
      await app.expect({ ".row-preview": numbered(3) });
    });

    it(`opens the settings and the website once for ${name}`, async (t) => {
      const app = await openApp(t);
      await perform(app, "#open-document");
      assert.equal(app.driver.opened.length, 1);
      await perform(app, "#open-settings");
      await app.expect({ "#settings-dialog": VISIBLE });
      await perform(app, "#save-settings");
      await app.expect({ "#settings-dialog": HIDDEN });
      assert.deepEqual(decisions(app), []);
    });
  }

  it("does not repeat a decision that is still under way, but takes another", async (t) => {
    const app = await openApp(t);
    await app.click(`${row(2)} .row-check`);
    app.bridge.holdNext("set_excluded");
    await app.click("#exclude-selected");
    await app.click("#exclude-selected");
    assert.deepEqual(decisions(app), [true]);
    await app.click(DECIDE);
    await app.release();
    await app.expect({ ".prompt-row .status-label": ["已排除", "已排除", "待上传"] });
  });

  it("goes on with a held key only where it went down", async (t) => {
    const app = await openApp(t, {
      sessions: [{ id: "long", cwd: "/home/dev/shop", prompts: ["长".repeat(2 * 65_536 + 1)] }],
    });
    // At the end of the range the focus moves to the other paging button, which the repeats must leave alone.
    for (const [direction, page] of [
      ["next", 3],
      ["previous", 1],
    ]) {
      await app.hold("Enter", `.detail-pagination .${direction}`);
      await app.expect({ ".detail-pagination strong": `第 ${page} / 3 页` });
    }
    await app.hold("/", ".detail-footer button");
    await app.expect({ "#search-input": { focused: true, value: "" } });
  });

  it("still lets paging and typing repeat", async (t) => {
    const prompts = ["长".repeat(2 * 65_536 + 1), ...numbered(80)];
    const app = await openApp(t, { sessions: [{ id: "shop", cwd: "/home/dev/shop", prompts }] });
    await app.doubleClick(".detail-pagination .next");
    await app.expect({ ".detail-pagination strong": "第 3 / 3 页" });
    await app.doubleClick("#page-next");
    await app.expect({ "#page-number": "3 / 3" });

    await app.click("#open-settings");
    await app.hold("Enter", "#excluded-keywords");
    await app.hold("Space", "#project-search");
    await app.expect({ "#excluded-keywords": { value: "\n\n\n\n" }, "#project-search": { value: "    " } });
  });
});
