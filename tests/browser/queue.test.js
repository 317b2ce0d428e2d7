import assert from "node:assert/strict";
import { it } from "node:test";
import { DISABLED, ENABLED, FOCUSED, HIDDEN, numbered, openApp, project, row } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const session = (name, prompts, more) => ({ id: `${name}-session`, cwd: `/home/dev/${name}`, prompts, ...more });

describeInBrowser("the queue", () => {
  it("pages on from the page that came back when the last one has gone", async (t) => {
    const app = await openApp(t, { sessions: [session("shop", numbered(81))] });
    await app.click("[data-status=pending]");
    await app.expect({ ".prompt-row": 40, "#page-previous": DISABLED });
    await app.click(`${row(40)} .row-open`);
    await app.click("#page-next");
    await app.expect({ "#prompt-list": { scrollTop: 0 } });
    await app.click("#page-next");
    await app.expect({
      ".row-preview": ["提示词 81"],
      "#pagination-label": "显示 81–81 / 81 条",
      "#page-number": "3 / 3",
      "#page-next": DISABLED,
    });

    await app.click("text=不上传这条");
    await app.expect({ "#page-number": "2 / 2", ".prompt-content": "提示词 41" });
    await app.click("#page-previous");
    await app.expect({ "#page-number": "1 / 2" });
  });

  it("searches once after a burst of typing, and offers a way out of each empty list", async (t) => {
    const app = await openApp(t, { sessions: [session("shop", ["Fix the Basket", "其他"])] });
    app.bridge.takeCalls("list_prompts");
    await app.fill("#search-input", "bas");
    await app.advance(249);
    await app.search(" basket ");
    assert.deepEqual(app.bridge.takeCalls("list_prompts"), [
      { query: { project: "", session_id: "", status: "", search: "basket", page: 1 } },
    ]);
    await app.expect({ ".row-preview": ["Fix the Basket"], "#list-count": "1 条提示词", "#tab-all": "2" });

    await app.click("[data-status=duplicate]");
    await app.expect({
      "#prompt-list h2": "没有找到匹配的提示词",
      "#detail-panel h2": "留存之前，仔细看一眼",
      "#pagination-label": "每页最多 40 条",
      "#page-number": "1 / 1",
    });
    await app.click("button:text('清除搜索')");
    await app.expect({ "#prompt-list h2": "暂无重复已拦截内容", "#search-input": { value: "" } });
    await app.click("text=查看全部");
    await app.expect({ ".prompt-row": 2, "#status-tabs [aria-selected=true]": /^全部/ });
  });

  it("searches only what an input method has committed, and that once, whichever way the engine tells of it", async (t) => {
    const app = await openApp(t, { sessions: [session("shop", ["数据库迁移", "其他"])] });
    const searches = () => app.bridge.takeCalls("list_prompts").map(({ query }) => query.search);
    searches();
    for (const draft of ["shu", "shu ju", "shu ju ku"]) {
      await app.compose("#search-input", draft);
      await app.advance(1000);
    }
    assert.deepEqual(searches(), []);
    await app.expect({ ".row-preview": ["数据库迁移", "其他"], ".prompt-content": "数据库迁移" });
    await app.commit("数据库");
    await app.advance(250);
    assert.deepEqual(searches(), ["数据库"]);
    await app.expect({ ".row-preview": ["数据库迁移"] });

    // A letter typed just before is searched with the text composed after it, and a composition given up changes nothing.
    await app.fill("#search-input", "其");
    await app.compose("#search-input", "ta");
    await app.advance(1000);
    await app.commit("他");
    await app.advance(250);
    await app.compose("#search-input", "qi");
    await app.compose("#search-input", "");
    await app.advance(1000);
    assert.deepEqual(searches(), ["其他"]);

    // Events as WebKit may send them, which has the last input come after the end of the composition, or before it.
    for (const [order, text] of [
      [["compositionend", "input"], "数据"],
      [["input", "compositionend"], "其他"],
    ]) {
      await app.page.evaluate(
        ([events, committed]) => {
          const field = document.getElementById("search-input");
          field.dispatchEvent(new CompositionEvent("compositionstart"));
          field.value = "pin yin";
          field.dispatchEvent(new InputEvent("input", { isComposing: true, data: "pin yin" }));
          field.value = committed;
          for (const type of events) {
            const EventType = type === "input" ? InputEvent : CompositionEvent;
            field.dispatchEvent(new EventType(type, { data: committed }));
          }
        },
        [order, text],
      );
      await app.advance(250);
      assert.deepEqual(searches(), [text], order.join(" before "));
    }
  });

  it("follows the typing again once a search field's clear button has ended a composition", async (t) => {
    const names = ["数据库", "其他"];
    const app = await openApp(t, {
      sessions: names.map((name) => session(name, [name])),
      config: { conversations: names.map((title, index) => ({ session_id: `c${index}`, title, enabled: true })) },
    });
    for (const [field, shown, ...reach] of [
      ["#search-input", ".row-preview"],
      ["#project-search", "#project-picker strong", "#open-settings"],
      ["#conversation-search", "#conversation-picker strong", "#conversations-tab"],
    ]) {
      for (const control of reach) await app.click(control);
      const shows = async (value, items) => {
        await app.advance(250);
        await app.expect({ [field]: { value }, [shown]: items });
      };
      await app.compose(field, "shu ju");
      await app.commit("数据");
      await shows("数据", ["数据库"]);

      // Chromium's clear button ends the composition with no compositionend, and with an input that isn't composing.
      await app.compose(field, "ku");
      await app.pressClear(field);
      await shows("", 2);
      await app.fill(field, "其");
      await shows("其", ["其他"]);
      await app.pressClear(field);
      await shows("", 2);
      await app.compose(field, "shu");
      await shows("shu", 2);
      await app.commit("数据");
      await shows("数据", ["数据库"]);
    }
  });

  it("excludes the ticked rows, and keeps them ticked when the back end refuses", async (t) => {
    const app = await openApp(t);
    await app.click("text=不上传这条");
    await app.click(`${row(2)} .row-check`);
    await app.expect({ "#selected-count": "已选 1 条", "#select-all": { indeterminate: true }, "#list-sort": HIDDEN });
    await app.click("#select-all");
    await app.expect({ "#selected-count": "已选 2 条", ".row-check:checked": 2 });

    app.bridge.failNext("set_excluded", "请稍后重试");
    await app.click("#exclude-selected");
    await app.expect({ "#error-message": "请稍后重试", ".row-check:checked": 2 });
    await app.click("#exclude-selected");
    await app.expect({
      "#toast": "已排除 2 条提示词，后续扫描会记住这个决定。",
      "#summary-excluded": "3",
      "#bulk-actions": HIDDEN,
      "#select-all": DISABLED,
    });
  });

  it("filters by scope from the sidebar or the select, until that scope is no longer tracked", async (t) => {
    const loose = { id: "0123456789abcdef", cwd: "", prompts: ["没有项目"], minutesAgo: 5 };
    const app = await openApp(t, {
      sessions: [session("shop", ["商店"]), loose],
      config: { conversations: [{ session_id: loose.id, title: "随手记", enabled: true, lookback_hours: null }] },
    });
    await app.expect({ "#scope-badge-text": "按各自范围", "#window-range-text": "1 个项目，1 个对话" });

    await app.click("#nav-history");
    await app.click(".scope-entry:has-text('shop')");
    await app.expect({
      ".row-preview": ["商店"],
      "#project-filter": { value: "project:/home/dev/shop" },
      "#window-range-text": "项目规则：初次回溯 48 小时",
    });
    await app.choose("#project-filter", `session:${loose.id}`);
    await app.expect({
      ".project-tag": ["独立对话"],
      ".scope-entry.active": ["随手记"],
      "#scope-badge-text": "规则：全部历史起步",
    });

    await app.click("#manage-projects");
    await app.click("#conversations-tab");
    await app.click("[aria-label='追踪对话：随手记']");
    await app.click("#save-settings");
    await app.expect({
      ".row-preview": ["商店"],
      ".scope-entry.active": ["全部追踪内容"],
      "#scope-badge-text": "初次回溯 48 小时",
    });
  });

  it("lists fifteen projects in the sidebar and all of them in the select", async (t) => {
    const app = await openApp(t, { config: { projects: numbered(16, "/home/dev/project").map(project) } });
    await app.click("text=其余 1 个项目，打开筛选器查看");
    await app.expect({
      ".project-marker": 15,
      "#project-filter optgroup option": 16,
      "#project-filter": FOCUSED,
      "#prompt-list button": "扫描一次",
    });
  });

  it("drops the late answer to an earlier filter", async (t) => {
    const app = await openApp(t);
    app.bridge.holdNext("list_prompts");
    await app.click("[data-status=excluded]");
    await app.expect({ ".skeleton": 5, "#prompt-list": { ariaBusy: "true" } });
    await app.click("[data-status=pending]");
    await app.release();
    await app.expect({ ".prompt-row": 3, "#prompt-list": { ariaBusy: "false" } });
  });

  it("keeps its counts when a read fails, and reads again on request", async (t) => {
    const app = await openApp(t);
    app.bridge.failNext("list_prompts", "");
    await app.click("[data-status=pending]");
    await app.expect({
      "#prompt-list h2": "未能读取提示词",
      "#error-message": "操作未完成，请稍后重试。",
      "#tab-all": "3",
    });
    await app.click("text=重新读取");
    await app.expect({ ".prompt-row": 3, "#select-all": ENABLED });
  });

  it("offers no rows for exclusion while it shows none", async (t) => {
    const app = await openApp(t, { sessions: [session("shop", numbered(41))] });
    const nothingToExclude = { "#select-all": { disabled: true, checked: false }, "#bulk-actions": HIDDEN };
    await app.click("#select-all");
    app.bridge.failNext("list_prompts", "数据库被锁定");
    app.bridge.holdNext("list_prompts");
    await app.click("#page-next");
    await app.expect({ ".skeleton": 5, ...nothingToExclude });
    await app.release();
    await app.expect({ "#prompt-list h2": "未能读取提示词", ...nothingToExclude });
  });

  it("names times by the local calendar day", async (t) => {
    const times = [
      ["2031-10-20T01:00:00Z", "今天 09:00"],
      ["2031-10-18T16:00:00Z", "今天 00:00"],
      ["2031-10-18T15:59:59Z", "昨天 23:59"],
      ["2031-10-17T16:00:00Z", "昨天 00:00"],
      ["2031-03-04T06:05:00Z", "03.04 14:05"],
      ["soon", ""],
    ];
    const app = await openApp(t, {
      now: Date.parse("2031-10-19T06:00:00Z"),
      answers: {
        async list_prompts(args, ask) {
          const page = await ask();
          return { ...page, items: times.map(([timestamp]) => ({ ...page.items[0], timestamp })) };
        },
        prompt_detail_page: async (args, ask) => ({ ...(await ask()), timestamp: "soon" }),
      },
    });
    await app.expect({ ".row-time": times.map(([, shown]) => shown), ".detail-meta": /时间未知/ });
  });
});
