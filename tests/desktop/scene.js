// What the tests start from: a user with one Codex project, and a server to upload to.

import fs from "node:fs";
import path from "node:path";
import { it } from "node:test";
import { writeSession } from "../support/js/codex-home.js";
import { StandInServer } from "../support/js/stand-in-server.js";
import { IDENTIFIER, Program } from "./program.js";
import { Session, until } from "./session.js";

export const PROMPT = "给购物车加上优惠券 </script> '\"\\ ${x} 🍂";

class Scene {
  constructor(session, server) {
    this.session = session;
    this.server = server;
    this.project = this.inHome("shop");
    this.dataFolder = this.inHome(".local/share", IDENTIFIER);
    this.autostartEntry = this.inHome(".config/autostart/Copperleaf.desktop");
    fs.mkdirSync(this.project);
    this.typeIntoCodex("first", PROMPT);
  }

  inHome(...parts) {
    return path.join(this.session.home, ...parts);
  }

  typeIntoCodex(id, prompt) {
    writeSession(this.inHome(".codex"), { id, cwd: this.project, prompts: [prompt] });
  }

  launch(options = {}) {
    return new Program(this.session, options);
  }

  /** Launches the program and waits until its window is up and its first schedule pass is over. */
  async open(options) {
    const program = this.launch(options);
    const page = await program.page();
    await until(async () => (await page.invoke("runtime_status")).message);
    await page.idle();
    return { program, page };
  }

  /**
   * Like `open`, with `settings` saved in an earlier run. Saving asks the schedule for a pass; that one is over, so
   * whatever happens in the next five minutes is the test's doing.
   */
  async openWith(settings, options) {
    const { program, page } = await this.open(options);
    await page.saveConfig(settings);
    await program.quit();
    return this.open(options);
  }

  /** Settings that track the project. */
  get tracking() {
    return { projects: [{ path: this.project, name: "shop", enabled: true, lookback_hours: null }] };
  }

  /** Settings that also upload it. */
  get syncing() {
    return { ...this.tracking, server_url: this.server.https, collector_token: this.server.token };
  }

  /** Waits until the server has received the prompt. */
  uploaded(prompt) {
    return until(async () => (await this.server.order("prompts")).some(({ content }) => content === prompt));
  }
}

/** A test with a scene of its own. `options` are those of `Session.start`. */
export function scenario(name, body, options) {
  it(name, async (t) => {
    const session = new Session();
    t.after(() => session.close());
    const server = await StandInServer.start();
    t.after(() => server.stop());
    session.env.SSL_CERT_FILE = server.ca_file;
    await session.start(options);
    await body(new Scene(session, server));
  });
}
