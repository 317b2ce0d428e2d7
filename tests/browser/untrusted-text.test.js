import { it } from "node:test";
import { openApp, project } from "./support/app.js";
import { describeInBrowser } from "./support/browser.js";

const markup = (name) => `<img src=x onerror="alert(1)"><b>${name}</b>`;

describeInBrowser("markup in data", () => {
  it("shows as text wherever it turns up", async (t) => {
    const app = await openApp(t, {
      sessions: [{ id: "tags", cwd: "/home/dev/shop", title: markup("title"), prompts: [markup("prompt")] }],
      config: { projects: [{ ...project("/home/dev/shop"), name: markup("project") }] },
      answers: { upload_history: () => [{ id: "run", status: "failed", count: 0, message: markup("run") }] },
    });
    app.bridge.amend("update_status", { message: markup("status"), notes: markup("notes") });
    app.bridge.amend("check_server", { message: markup("server") });
    app.bridge.failNext("scan_prompts", markup("error"));
    const expectTexts = (expected) => app.expect({ ...expected, "img, b": 0 });

    await app.click("#scan-button");
    await expectTexts({
      ".row-preview": markup("prompt"),
      ".prompt-content": markup("prompt"),
      ".session-title": `对话：${markup("title")}`,
      ".project-tag": markup("project"),
      ".scope-entry:last-child": markup("project"),
      "#error-message": markup("error"),
    });
    await app.click("#nav-history");
    await app.click("#open-updates");
    await app.press("Control+,");
    await app.click("#check-server-button");
    await expectTexts({
      ".history-message": `${markup("run")} 批次 run`,
      "#update-message": markup("status"),
      "#update-notes": markup("notes"),
      "#project-picker strong": markup("project"),
      "#server-status": markup("server"),
    });
  });
});
