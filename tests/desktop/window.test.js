import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe } from "node:test";
import { IDENTIFIER } from "./program.js";
import { PROMPT, scenario } from "./scene.js";
import { until } from "./session.js";

describe("the window", { concurrency: true }, () => {
  scenario("takes a new user from the settings to a copied prompt, and leaves no trace of the token", async (scene) => {
    const { session, server } = scene;
    const { program, page } = await scene.open();
    const { id, ...looks } = await program.window();
    assert.deepEqual(looks, { title: "Copperleaf · 提示词归档", size: "1280x840" });
    assert.match(await session.run("xprop", "-id", id, "WM_NORMAL_HINTS"), /minimum size: 980 by 660/);

    await page.press("#open-settings");
    await page.type("#add-project-path", scene.project);
    await page.press("#add-project");
    await page.shows("#project-picker", scene.project);
    await page.type("#server-url", server.https);
    await page.type("#collector-token", server.token);
    await page.press("#save-settings");
    await page.shows("#prompt-list", PROMPT);

    await page.press(".row-open");
    await page.press("[title=复制提示词全文]");
    await page.shows("#toast", "已复制");
    assert.equal(await session.run("xclip", "-out", "-selection", "clipboard"), PROMPT);

    assert.equal(await program.quit(), 0);
    assert.equal(await session.run("secret-tool", "lookup", "data-folder", scene.dataFolder), server.token);
    assert.deepEqual(
      session.files().filter((file) => fs.readFileSync(file).includes(server.token)),
      [],
    );
    const traces = session.files().filter((file) => /copperleaf|webkit/i.test(path.relative(session.home, file)));
    assert.deepEqual(
      traces.filter((file) => !/\.sqlite(-wal|-shm)?$/.test(file)),
      [scene.autostartEntry, scene.inHome(".local/state", IDENTIFIER, "tray.png")],
    );
  });

  scenario("excludes a prompt with a double click, and does not restore it", async (scene) => {
    // The user's double-click time is so long that the test can wait for the redraw between the clicks.
    fs.mkdirSync(scene.inHome(".config/gtk-3.0"), { recursive: true });
    fs.writeFileSync(scene.inHome(".config/gtk-3.0/settings.ini"), "[Settings]\ngtk-double-click-time=60000\n");
    const { page } = await scene.openWith(scene.tracking);
    for (const label of ["不上传这条", "恢复待上传"]) {
      await page.shows(".detail-footer button", label);
      await page.click(".detail-footer button");
    }
    // Input arrives in order, so both clicks have been handled once this one has.
    await page.click("[data-status=excluded]");
    await page.shows("[role=tab].active", "已排除");
    await page.idle();
    assert.equal((await page.invoke("list_prompts", { query: {} })).summary.excluded, 1);
  });

  scenario("loads its page anew when the web process dies", async (scene) => {
    const { program } = await scene.open();
    const renderers = () => program.webProcesses().filter(({ name }) => name.startsWith("WebKitWeb"));
    const [first] = renderers();
    process.kill(first.pid, "SIGKILL");
    await until(() => renderers().some(({ pid }) => pid !== first.pid));
  });

  scenario("lets the page reach nothing but the commands", async (scene) => {
    const { program, page } = await scene.open();
    const elsewhere = `${scene.server.http}elsewhere`;

    await assert.rejects(page.invoke("open_url", { url: elsewhere }), /open_url/);
    await assert.rejects(page.invoke("prompt_detail", { id: 7 }), /prompt_detail/);
    assert.equal(await page.evaluate(() => window.copperleaf.invoke("prompt_detail").catch((e) => typeof e)), "string");

    // The page's own policy names neither of the last two, so those show that the header is in force.
    const violations = await page.evaluate((url) => {
      const add = (tag, members) => document.body.appendChild(Object.assign(document.createElement(tag), members));
      window.refused = [];
      document.addEventListener("securitypolicyviolation", (event) => window.refused.push(event.effectiveDirective));
      fetch(url).catch(() => {});
      add("script", { src: url });
      add("img", { src: url });
      add("iframe", { src: "/index.html" });
      add("form", { action: url }).submit();
      return ["connect-src", "script-src-elem", "img-src", "frame-src", "form-action"];
    }, elsewhere);
    await until(() => page.evaluate((all) => all.every((name) => window.refused.includes(name)), violations));

    for (const address of [elsewhere, "file:///etc/passwd", "/app.js", "?demo=1"]) {
      await page.evaluate((url) => {
        window.open(url);
        location.href = url;
      }, address);
      await page.invoke("runtime_status"); // by its answer the request before it has been judged
    }
    assert.equal(await page.evaluate(() => window.refused && location.href), "app://localhost/index.html");
    assert.equal((await program.windows()).length, 1);
    assert.deepEqual(await scene.server.order("requests", { route: "elsewhere" }), []);
  });

  scenario(
    "opens the website in the default browser, which inherits no open file or setting of ours",
    async (scene) => {
      const report = scene.inHome("opened");
      const browser = scene.inHome("browser");
      fs.writeFileSync(
        browser,
        `#!/bin/sh\n{ echo "$1"; env | grep -e ^GTK -e MEMORY; ls /proc/self/fd; } >${report}.new && mv ${report}.new ${report}`,
        { mode: 0o755 },
      );
      fs.mkdirSync(scene.inHome(".local/share/applications"));
      fs.writeFileSync(
        scene.inHome(".local/share/applications/browser.desktop"),
        `[Desktop Entry]\nType=Application\nName=Browser\nExec=${browser} %u\n`,
      );
      await scene.session.run("gio", "mime", "x-scheme-handler/https", "browser.desktop");

      const { page } = await scene.open({ env: { GTK_IM_MODULE: "xim" } });
      await page.saveConfig({ server_url: scene.server.https });
      await page.invoke("open_document");
      await until(() => fs.existsSync(report));
      const readingOfTheFolder = 3;
      const lines = [scene.server.https, "GTK_IM_MODULE=xim", 0, 1, 2, readingOfTheFolder, ""];
      assert.equal(fs.readFileSync(report, "utf8"), lines.join("\n"));
    },
  );
});
