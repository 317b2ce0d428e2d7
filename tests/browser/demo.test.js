import { it } from "node:test";
import { DISABLED, HIDDEN, openAlone, openApp, openDemo, row, VISIBLE } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

describeInBrowser("demo mode", () => {
  it("starts with thirty of its prompts in scope, one of them two pages long", async (t) => {
    const app = await openDemo(t);
    await app.expect({
      "#demo-banner": VISIBLE,
      ".summary-count strong": ["16条提示词", "8", "4", "2"],
      ".prompt-row": 30,
      "[data-id=demo-prompt-25]": 0,
      "[data-id^=demo-extra]": 4,
      ".project-tag": "notebook-studio",
    });
    await app.click(`${row(2)} .row-open`);
    await app.click("[aria-label=下一页提示词正文]");
    await app.expect({ ".detail-meta": /全文 80,009 字符/, ".prompt-content": /分页演示结束标记🚀$/ });
  });

  it("applies saved settings and keywords, sparing what the user restored", async (t) => {
    const app = await openDemo(t);
    await app.click("[data-id=demo-prompt-14] .row-open");
    await app.click("text=恢复待上传");
    await app.click("#open-settings");
    await app.choose("[aria-label=copper-app的时间范围]", "48");
    await app.fill("#excluded-keywords", "WINDOWS\n搜索条件");
    await app.click("#conversations-tab");
    await app.click("#discover-conversations-button");
    await app.expect({ "#conversation-discover-hint": /^发现 149 个对话/ });
    await app.click("#save-settings");
    await app.expect({
      "#tab-all": "31",
      "[data-id=demo-prompt-5].excluded": 1,
      "[data-id=demo-prompt-14].pending": 1,
    });
  });

  it("pretends to upload, and neither installs nor opens anything", async (t) => {
    const app = await openDemo(t);
    await app.click("#nav-history");
    await app.click("#upload-button");
    await app.expect({
      "#toast": "演示完成，16 条已标记为上传；未访问服务端。",
      ".history-count": ["16条", "8条", "15条"],
    });
    await app.click("#open-updates");
    await app.click("#install-update");
    await app.click("#update-open-website");
    await app.expect({
      ".update-versions dd": ["v0.7.0", "v0.7.1", "v0.7.0"],
      "#update-local-error": "演示预览不会下载、安装或重启应用。",
      "#toast": "演示模式不会打开或访问真实网站。",
    });
  });

  it("is off inside the application, whatever the address says", async (t) => {
    const app = await openApp(t, { query: "?demo=1" });
    await app.expect({ "#demo-banner": HIDDEN, "#tab-all": "3" });
  });

  it("is off unless asked for: the page then says how to open it", async (t) => {
    const app = await openAlone(t, { query: "?demo=true" });
    await app.press("Control+,");
    await app.expect({
      "#error-message": /^请从 Copperleaf 桌面应用打开此页面/,
      "#prompt-list h2": "请通过桌面应用打开",
      "#list-count": "本机连接未就绪",
      "#runtime-message": "未连接到本机应用",
      "#scan-button": DISABLED,
      "#toast.info": "配置尚未读取，请重新打开应用。",
      "#settings-dialog": HIDDEN,
    });
  });
});
