// The shipped executable in a session, handled from outside as a user would.

import { once } from "node:events";
import { text } from "node:stream/consumers";
import { built } from "../support/js/build.js";
import { Inspector } from "./inspector.js";
import { until } from "./session.js";

export const IDENTIFIER = "app.copperleaf.Copperleaf";
const TRAY_MENU = `/org/ayatana/NotificationItem/${IDENTIFIER.replaceAll(".", "_")}/Menu`;

export class Program {
  #session;
  #child;

  /** Resolves with the exit code, or the name of the signal. */
  ended;

  /** Resolves with all that was written to standard error. */
  errors;

  constructor(session, { executable = built("bin/copperleaf"), args = [], env = {} } = {}) {
    this.#session = session;
    this.#child = session.spawn(executable, args, { WEBKIT_INSPECTOR_HTTP_SERVER: session.inspectorHost, ...env });
    this.ended = once(this.#child, "exit").then(([code, signal]) => code ?? signal);
    this.errors = text(this.#child.stderr);
  }

  get pid() {
    return this.#child.pid;
  }

  kill(signal) {
    this.#child.kill(signal);
    return this.ended;
  }

  /** Waits for the window and its page. */
  async page() {
    await this.window();
    const page = await until(() => Inspector.attach(this.#session.inspectorHost));
    await until(() => page.evaluate(() => location.protocol === "app:" && document.readyState === "complete"));
    return new Page(this.#session, page);
  }

  /** The session's windows, of whichever process. */
  async windows() {
    // Listing fails while a window is on its way out.
    const { list } = await until(() =>
      this.#session.run("wmctrl", "-lG").then(
        (out) => ({ list: out }),
        () => null,
      ),
    );
    return [...list.matchAll(/^(\S+)(?: +\S+){3} +(\d+) +(\d+) +\S+ (.*)$/gm)].map(([, id, width, height, title]) => ({
      id: String(Number(id)),
      size: `${width}x${height}`,
      title,
    }));
  }

  window() {
    return until(async () => (await this.windows())[0]);
  }

  async closeWindow() {
    await this.#session.run("wmctrl", "-i", "-c", (await this.window()).id);
    await until(async () => (await this.windows()).length === 0);
  }

  webProcesses() {
    return this.#session.processes().filter(({ name }) => name.startsWith("WebKit"));
  }

  /** Waits for the tray's menu, and gives its items in order. */
  trayMenu() {
    return until(async () => {
      const names = await this.#session.call("org.freedesktop.DBus", "/", "org.freedesktop.DBus.ListNames");
      const menus = await Promise.all(names.match(/:1\.\d+/g).map((owner) => this.#menuOf(owner)));
      return menus.find((items) => items.length > 0);
    });
  }

  async chooseInTray(label) {
    const { owner, id } = (await this.trayMenu()).find((item) => item.label === label);
    await this.#session.call(owner, TRAY_MENU, "com.canonical.dbusmenu.Event", id, "clicked", "<0>", "0");
  }

  /** Resolves like `ended`. */
  async quit() {
    await this.chooseInTray("退出").catch(() => {}); // it may end before its answer is out
    return this.ended;
  }

  async #menuOf(owner) {
    const layout = await this.#session
      .call(owner, TRAY_MENU, "com.canonical.dbusmenu.GetLayout", "0", "1", "['label']")
      .catch(() => "");
    return [...layout.matchAll(/<\((\d+), \{'label': <'(.*?)'>/g)].map(([, id, label]) => ({ owner, id, label }));
  }
}

class Page {
  #session;

  constructor(session, inspector) {
    this.#session = session;
    this.evaluate = inspector.evaluate.bind(inspector);
  }

  invoke(command, args = {}) {
    return this.evaluate((...call) => window.copperleaf.invoke(...call), command, args);
  }

  idle() {
    return until(async () => !(await this.invoke("runtime_status")).busy);
  }

  /** Like `invoke`, but waits its turn while the schedule is at work. */
  async invokeWhenIdle(command, args) {
    const tryOnce = () =>
      this.invoke(command, args).then(
        (result) => ({ result }),
        (error) => (error.message.startsWith("正在扫描、上传或安装更新") ? null : Promise.reject(error)),
      );
    return (await until(tryOnce)).result;
  }

  async saveConfig(changes) {
    return this.invokeWhenIdle("save_config", { config: { ...(await this.invoke("get_config")), ...changes } });
  }

  /** Waits until the element holds the text. */
  shows(selector, wanted) {
    return until(() =>
      this.evaluate((css, part) => document.querySelector(css)?.innerText.includes(part), selector, wanted),
    );
  }

  /** With real key presses, as the clipboard wants them. */
  async press(selector) {
    await this.#focus(selector);
    await this.#session.run("xdotool", "key", "space");
  }

  /** With the real pointer. */
  async click(selector) {
    const centre = (css) => {
      const box = document.querySelector(css)?.getBoundingClientRect();
      return box && [box.x + box.width / 2, box.y + box.height / 2].map((place) => place.toFixed());
    };
    const point = await until(() => this.evaluate(centre, selector));
    await this.#session.run("xdotool", "getactivewindow", "mousemove", "--window", "%1", ...point, "click", "1");
  }

  async type(selector, typed) {
    await this.#focus(selector);
    await this.#session.run("xdotool", "key", "ctrl+a", "type", "--delay", "0", typed);
    await until(() => this.evaluate((css, all) => document.querySelector(css).value === all, selector, typed));
  }

  #focus(selector) {
    const focus = (css) => {
      document.querySelector(css)?.focus();
      return document.hasFocus() && document.activeElement.matches(css);
    };
    return until(() => this.evaluate(focus, selector));
  }
}
