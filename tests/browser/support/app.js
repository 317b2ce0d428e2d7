import assert from "node:assert/strict";
import { mkdtempSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { built } from "../../support/js/build.js";
import { writeSession } from "../../support/js/codex-home.js";
import { CommandDriver } from "../../support/js/command-driver.js";
import { StandInServer } from "../../support/js/stand-in-server.js";
import { keepTrying } from "../../support/js/waiting.js";
import { Bridge } from "./bridge.js";
import { newPage } from "./browser.js";

const RETRY_MS = 10;

/** How often the page asks for the back end's status. */
export const POLL_MS = 30_000;

// Expectations for `App.expect`.
export const HIDDEN = { visible: false };
export const VISIBLE = { visible: true };
export const DISABLED = { disabled: true };
export const ENABLED = { disabled: false };
export const FOCUSED = { focused: true };

export const numbered = (count, text = "提示词") => Array.from({ length: count }, (_, index) => `${text} ${index + 1}`);

/** The selector of a list row, counted from 1. */
export const row = (number) => `.prompt-row:nth-child(${number})`;

const SHOP = { id: "shop-session", cwd: "/home/dev/shop", title: "结账流程", prompts: numbered(3) };

/**
 * Waits for a check to pass, however long the machine takes. Only a failed assertion is worth another look: any other
 * failure, such as a page that has closed, ends the wait at once.
 */
export function eventually(check) {
  let last;
  const attempt = async () => {
    try {
      return { done: true, value: await check() };
    } catch (failure) {
      if (!(failure instanceof assert.AssertionError)) throw failure;
      last = failure;
      return { done: false };
    }
  };
  return keepTrying(attempt, { everyMs: RETRY_MS, waitingFor: () => last.message });
}

/** Runs in the page: reads of each selector what its expectation asks about. */
function observe(questions) {
  const text = (element) => element.innerText.replace(/\s+/g, " ").trim();
  return questions.map(([selector, question]) => {
    if (question === "texts") return [...document.querySelectorAll(selector)].map(text);
    if (question === "count") return document.querySelectorAll(selector).length;
    const element = document.querySelector(selector);
    const facts = { visible: Boolean(element?.checkVisibility()), focused: element === document.activeElement };
    if (question === "text") return facts.visible ? text(element) : null;
    return Object.fromEntries(question.map((key) => [key, facts[key] ?? element?.[key]]));
  });
}

function questionFor(expected) {
  if (typeof expected === "string" || expected instanceof RegExp) return "text";
  if (typeof expected === "number") return "count";
  return Array.isArray(expected) ? "texts" : Object.keys(expected);
}

/** The page under test. Its clock stands still, so timers fire only when a test moves it. */
class App {
  constructor(page, bridge) {
    this.page = page;
    this.bridge = bridge;
  }

  async load({ query = "", now = Date.now(), init }) {
    // The clock runs from the moment it is installed, and can only be paused at a time that is still to come: from
    // the epoch, `now` is, however slowly the two calls follow each other.
    await this.page.clock.install({ time: 0 });
    await this.page.clock.pauseAt(now);
    await this.bridge?.attach(this.page);
    if (init) await this.page.addInitScript(init);
    await this.page.goto(pathToFileURL(built("ui/index.html")) + query);
    await this.settle();
    return this;
  }

  /** Waits until the page has handled every answer that is not being held, and has stopped asking. */
  settle() {
    return eventually(async () => {
      const held = this.bridge?.heldCount;
      assert.equal(await this.page.evaluate(() => window.unansweredCalls), held, "calls are still unanswered");
    });
  }

  /** Does something and waits for its consequences. */
  async #act(action) {
    await action;
    await this.settle();
  }

  click = (selector, options) => this.#act(this.page.click(selector, options));
  fill = (selector, text) => this.#act(this.page.fill(selector, text));
  choose = (selector, value) => this.#act(this.page.selectOption(selector, value));
  press = (key) => this.#act(this.page.keyboard.press(key));
  advance = (milliseconds) => this.#act(this.page.clock.runFor(milliseconds));
  release = () => this.#act(this.bridge.release());

  /** The page has finished with the first click when the second comes, and hits whatever is there by then. */
  async doubleClick(selector) {
    await this.click(selector);
    await this.page.mouse.down({ clickCount: 2 });
    await this.#act(this.page.mouse.up({ clickCount: 2 }));
  }

  /** Keeps a key down on a control until it has repeated three times. */
  async hold(key, selector) {
    await this.page.focus(selector);
    for (let stroke = 0; stroke < 4; stroke += 1) await this.#act(this.page.keyboard.down(key));
    await this.#act(this.page.keyboard.up(key));
  }

  /** Shows `text` in the field as an input method does while the user is still composing it. */
  async compose(selector, text) {
    await this.page.focus(selector);
    this.cdp ??= await this.page.context().newCDPSession(this.page);
    await this.#act(
      this.cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length }),
    );
  }

  /** Ends the composition with `text` in place of what was composed. */
  commit(text) {
    return this.#act(this.cdp.send("Input.insertText", { text }));
  }

  /** Presses the clear button that the browser draws at the end of a search field with text in it. */
  async pressClear(selector) {
    const [x, y] = await this.page.$eval(selector, (field) => {
      const box = field.getBoundingClientRect();
      const style = getComputedStyle(field);
      const end = box.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight);
      return [end - 6, box.top + box.height / 2];
    });
    await this.#act(this.page.mouse.click(x, y));
  }

  async search(text) {
    await this.fill("#search-input", text);
    await this.advance(250);
  }

  /**
   * Checks the page as it is now against expectations by selector: a string or pattern for the visible text, a list
   * for the texts of all matches, a number for their count, or an object for properties of the first.
   */
  async expect(expectations) {
    const entries = Object.entries(expectations);
    const questions = entries.map(([selector, expected]) => [selector, questionFor(expected)]);
    const seen = await this.page.evaluate(observe, questions);
    const actual = entries.map(([selector, expected], index) => {
      const matches = expected instanceof RegExp && seen[index] !== null && expected.test(seen[index]);
      return [selector, matches ? expected : seen[index]];
    });
    assert.deepEqual(Object.fromEntries(actual), expectations);
  }

  /** Like `expect`, for what a background job brings about: lets the page poll until it shows. */
  expectAfterPolling(expectations) {
    return eventually(async () => {
      await this.advance(1000);
      await this.expect(expectations);
    });
  }
}

/** The page as any browser shows it, with no application around it. */
export async function openAlone(t, options = {}) {
  return new App(await newPage(t)).load(options);
}

export const openDemo = (t, options) => openAlone(t, { query: "?demo=1", ...options });

/**
 * The page in front of the real back end, a stand-in server and a Codex folder with the given `sessions`.
 * Unless it is a `firstStart`, their projects are tracked and scanned and the account is set up; `config` overrides.
 * `prepare` gets the test's folder and returns options for the command driver.
 */
export async function openApp(t, { sessions = [SHOP], firstStart, config, answers, prepare, ...options } = {}) {
  const folder = realpathSync(mkdtempSync(path.join(tmpdir(), "copperleaf-browser-")));
  const codexHome = path.join(folder, "codex");
  for (const session of sessions) writeSession(codexHome, session);

  const server = await StandInServer.start();
  const driver = new CommandDriver({
    dataDir: path.join(folder, "data"),
    args: prepare?.(folder),
    env: { CODEX_HOME: codexHome, SSL_CERT_FILE: server.ca_file },
  });
  t.after(async () => {
    await Promise.all([driver.stop(), server.stop()]);
    rmSync(folder, { recursive: true });
  });

  if (!firstStart) {
    const projects = [...new Set(sessions.map((session) => session.cwd))].filter(Boolean).map(project);
    const account = { server_url: server.https, collector_token: server.token };
    await driver.invoke("save_config", { config: { projects, ...account, ...config } });
    await driver.invoke("scan_prompts");
  }

  const app = new App(await newPage(t), new Bridge(driver, answers));
  return Object.assign(await app.load(options), { driver, server, codexHome });
}

export const project = (folder) => ({ path: folder, name: path.basename(folder), enabled: true, lookback_hours: 48 });
