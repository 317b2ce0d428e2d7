// How the program fits into desktops that differ: in their input methods, screens, trays and menus.

import assert from "node:assert/strict";
import { once } from "node:events";
import fs from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { describe } from "node:test";
import { built } from "../support/js/build.js";
import { IDENTIFIER } from "./program.js";
import { scenario } from "./scene.js";
import { until } from "./session.js";

/** How long the tray library waits before it adds a legacy icon for want of a panel. */
const LEGACY_ICON_DELAY_MS = 100;

const setRootProperty = (session, name, format, value) =>
  session.run("xprop", "-root", "-f", name, format, "-set", name, value);

/** Covers the page with a grey, and waits until the screen shows it. */
async function repaints(session, page, grey) {
  await page.evaluate((level) => {
    const cover = document.body.appendChild(document.createElement("div"));
    cover.style.cssText = `position: fixed; inset: 0; z-index: 1000; background: rgb(${level} ${level} ${level})`;
  }, grey);
  const stripe = Buffer.alloc(1500, grey); // three bytes to a pixel
  await until(async () => {
    await session.run("xwd", "-root", "-silent", "-out", "screen.xwd");
    const screen = fs.readFileSync(path.join(session.home, "screen.xwd"));
    return screen.includes(stripe);
  });
}

describe("on the user's desktop", { concurrency: true }, () => {
  for (const [cause, env, setting = ""] of [
    ["the variable", { GTK_IM_MODULE: "xim" }],
    ["a list in the variable", { GTK_IM_MODULE: "missing:xim" }],
    ["its settings", {}, "gtk-im-module=xim"],
    ["a Chinese locale", { LANG: "zh_CN.UTF-8" }],
    ["a Chinese locale and a missing module", { LANG: "zh_CN.UTF-8", GTK_IM_MODULE: "missing" }],
  ]) {
    scenario(`the window goes on repainting where GTK would take XIM for ${cause}`, async (scene) => {
      const { session } = scene;
      fs.symlinkSync("/usr/lib/locale/C.utf8", scene.inHome("zh_CN.UTF-8")); // GTK goes by the name alone
      fs.mkdirSync(scene.inHome(".config/gtk-3.0"), { recursive: true });
      fs.writeFileSync(scene.inHome(".config/gtk-3.0/settings.ini"), `[Settings]\n${setting}\n`);

      const { page } = await scene.open({ env: { LOCPATH: session.home, ...env } });
      await page.type("#search-input", "typed");
      await repaints(session, page, 60);
      await repaints(session, page, 120);
    });
  }

  scenario("typing can be undone and redone", async (scene) => {
    const { page } = await scene.open();
    await page.type("#search-input", "a");
    for (const [keys, text] of [
      [["ctrl+z"], ""],
      [["ctrl+shift+z"], "a"],
      [["Caps_Lock", "ctrl+z"], ""],
    ]) {
      await scene.session.run("xdotool", "key", ...keys);
      await until(() => page.evaluate((wanted) => document.activeElement.value === wanted, text));
    }
  });

  scenario(
    "Ctrl+Q quits, with no tray or even a bus",
    async (scene) => {
      for (const keys of [["ctrl+q"], ["Caps_Lock", "ctrl+q"]]) {
        const { program, page } = await scene.open();
        await page.type("#search-input", "1");
        await scene.session.run("xdotool", "key", ...keys);
        await until(async () => (await program.windows()).length === 0);
        assert.equal(await program.ended, 0);
      }
    },
    { bus: false },
  );

  scenario("the shell finds the quit action through the window", async (scene) => {
    const { session } = scene;
    const { program } = await scene.open();
    const { id } = await program.window();
    const property = async (name) => (await session.run("xprop", "-id", id, name)).split('"')[1];
    const [owner, object] = await Promise.all(["_GTK_UNIQUE_BUS_NAME", "_GTK_APPLICATION_OBJECT_PATH"].map(property));

    assert.equal(await session.call(owner, object, "org.gtk.Actions.List"), "(['quit'],)");
    await session.call(owner, object, "org.gtk.Actions.Activate", "quit", "[]", "{}").catch(() => {}); // it may end first
    assert.equal(await program.ended, 0);
  });

  scenario("the window's sizes are the page's pixels, as far as the work area allows", async (scene) => {
    const { session } = scene;
    const { program } = await scene.open();
    const reopen = async (dpi, [width, height]) => {
      await program.quit();
      await until(async () => (await program.windows()).length === 0);
      await setRootProperty(session, "RESOURCE_MANAGER", "8s", `Xft.dpi: ${dpi}`);
      await setRootProperty(session, "_NET_WORKAREA", "32c", `0,0,${width},${height}`);
      const page = await scene.launch().page();
      const { id, size } = await program.window();
      const hints = await session.run("xprop", "-id", id, "WM_NORMAL_HINTS");
      const minimum = hints.match(/minimum size: (.*)/)[1].replace(" by ", "x");
      return { size, minimum, page: await page.evaluate(() => `${innerWidth}x${innerHeight}`) };
    };

    assert.deepEqual(await reopen(96, [1366, 740]), { size: "1280x692", minimum: "980x660", page: "1280x692" });
    assert.deepEqual(await reopen(72, [1400, 1000]), { size: "960x630", minimum: "735x495", page: "1280x840" });
    assert.deepEqual(await reopen(144, [1398, 972]), { size: "1374x900", minimum: "1374x900", page: "916x600" });
  });

  scenario("there is a legacy tray icon only while no panel shows the status notifier", async (scene) => {
    const { session } = scene;
    const watcher = "org.kde.StatusNotifierWatcher";
    const startPanel = async () => {
      const panel = session.spawn("dbus-test-tool", ["echo", `--name=${watcher}`]);
      await session.run("gdbus", "wait", "--session", watcher);
      return () => panel.kill() && once(panel, "exit");
    };
    const hasLegacyIcon = async () => /copperleaf.* 16x16/.test(await session.run("xwininfo", "-root", "-tree"));
    /** Resolves with the moment at which the program is seen to offer its icon to a panel. */
    const nextOffer = async () => {
      const member = "RegisterStatusNotifierItem";
      const monitor = session.spawn("dbus-monitor", ["--session", `type='method_call',member='${member}'`]);
      const lines = createInterface({ input: monitor.stdout });
      await once(lines, "line"); // it prints its own name's loss once it is listening
      const seen = new Promise((resolve) => lines.on("line", (line) => line.includes(member) && resolve(Date.now())));
      return () => seen.finally(() => monitor.kill());
    };

    const stopFirst = await startPanel();
    const { program } = await scene.open();
    // To the program the panel is missing for an instant, as when both start at the login.
    process.kill(program.pid, "SIGSTOP");
    await stopFirst();
    const stopSecond = await startPanel();
    const offered = await nextOffer();
    process.kill(program.pid, "SIGCONT");
    // The library sets its timer for a legacy icon when it finds the panel gone, before it offers the icon to the new
    // one. Once the program's main loop has answered a call begun after that timer was due, the timer has fired.
    const offeredAt = await offered();
    await until(async () => {
      const asked = Date.now();
      await program.trayMenu();
      return asked - offeredAt > LEGACY_ICON_DELAY_MS;
    });
    await until(async () => !(await hasLegacyIcon()));

    await stopSecond();
    await until(hasLegacyIcon);
    await startPanel();
    await until(async () => !(await hasLegacyIcon()));
  });

  scenario("the menu entry starts the installed program, wherever that is", async (scene) => {
    const { session } = scene;
    for (const prefix of [scene.inHome(".local"), "relative/我的 程序", "a'b`c`$HOME&(d)#", "100%u", "a=b"]) {
      // With a component, the manifest of the user's own installation is left alone.
      await session.run("cmake", "--install", built("."), "--component", "Unspecified", "--prefix", prefix);
      const installed = (file) => path.resolve(session.home, prefix, file);
      fs.writeFileSync(installed("bin/copperleaf"), '#!/bin/sh\ntouch "$0.started"\n');

      await session.run("env", "-C", "/", "gio", "launch", installed(`share/applications/${IDENTIFIER}.desktop`));
      await until(() => fs.existsSync(installed("bin/copperleaf.started")));
    }
  });
});
