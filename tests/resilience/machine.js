import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { built } from "../support/js/build.js";
import { allHistory, writeSession } from "../support/js/codex-home.js";
import { CommandDriver } from "../support/js/command-driver.js";
import { StandInServer } from "../support/js/stand-in-server.js";

const PROJECT = "/home/dev/shop";
const PROMPTS_PER_SESSION = 2;

/**
 * Follows a file's first prompt with its second copy, padded to more than a scan keeps in memory. The copy isn't stored,
 * but the next prompt waits on disk and the scan commits after this file, so that it can be stopped halfway.
 */
function addLargeCopy(file) {
  const [header, first, ...rest] = readFileSync(file, "utf8").split("\n");
  const { timestamp, payload } = JSON.parse(first);
  const content = [{ type: "input_text", text: payload.message + " ".repeat(2_000_000) }];
  const copy = { timestamp, type: "response_item", payload: { type: "message", role: "user", content } };
  writeFileSync(file, [header, first, JSON.stringify(copy), ...rest].join("\n"));
}

export const UPLOAD_ROUTE = "api/collector/prompts";

/** A user's machine on which things go wrong: a Codex folder, the back end, its disk, and a server to upload to. */
export class Machine {
  #folder = mkdtempSync(path.join(tmpdir(), "copperleaf-"));
  #codexHome = path.join(this.#folder, "codex");
  #dataDir = path.join(this.#folder, "data");
  #allowance = path.join(this.#folder, "allowance");

  /** Every prompt in the Codex folder. No two are alike. */
  typed = [];

  /** Set up to sync everything. It is taken down at the end of the test. */
  static async start(test) {
    const machine = new Machine();
    machine.server = await StandInServer.start();
    machine.#launch();
    test.after(() => machine.#stop());
    mkdirSync(machine.#codexHome);
    await machine.driver.configure({
      codex_home: machine.#codexHome,
      projects: [allHistory(PROJECT)],
      server_url: machine.server.http,
      collector_token: machine.server.token,
    });
    return machine;
  }

  #launch(token = this.server.token) {
    const env = { LD_PRELOAD: built("lib/libfull-disk.so"), FULL_DISK_ALLOWANCE: this.#allowance };
    this.driver = new CommandDriver({ dataDir: this.#dataDir, args: ["--token", token], env });
  }

  async #stop() {
    await this.server.stop();
    await this.driver.stop();
    rmSync(this.#folder, { recursive: true });
  }

  addSessions(count) {
    for (let added = 0; added < count; added++) {
      const id = `session-${this.typed.length}`;
      const prompts = Array.from({ length: PROMPTS_PER_SESSION }, (_, n) => `${id} 的第 ${n} 条`);
      const file = writeSession(this.#codexHome, { id, cwd: PROJECT, prompts });
      if (this.typed.length % (2 * PROMPTS_PER_SESSION) === 0) addLargeCopy(file);
      this.typed.push(...prompts);
    }
  }

  /** `token` is what the keyring holds then, if not the saved one. */
  async killAndRelaunch(token) {
    process.kill(this.driver.pid, "SIGKILL");
    assert.equal(await this.driver.ended, "SIGKILL");
    this.#launch(token);
  }

  /** Runs `work` on a disk that is full after that many writes, and makes room again. */
  async withDiskFullAfter(writes, work) {
    writeFileSync(this.#allowance, Buffer.alloc(writes));
    try {
      return await work();
    } finally {
      rmSync(this.#allowance);
    }
  }

  /** How many prompts the archive holds, and how many of them it takes as uploaded. */
  async counts() {
    const { total, summary } = await this.driver.invoke("list_prompts", { query: {} });
    return { stored: total, uploaded: summary.uploaded };
  }

  /** Syncs to the end, undisturbed. Nothing may be missing or doubled then, here or on the server. */
  async assertRecovers() {
    await this.driver.invoke("upload_now");
    assert.deepEqual(await this.counts(), { stored: this.typed.length, uploaded: this.typed.length });
    assert.deepEqual(this.#query("PRAGMA integrity_check"), [{ integrity_check: "ok" }]);

    const stored = this.#query("SELECT id, content FROM prompts");
    assert.deepEqual(stored.map(({ content }) => content).sort(), [...this.typed].sort());

    // Of all requests, so a repeat under another id would show.
    const sent = (await this.server.order("requests", { route: UPLOAD_ROUTE })).map(({ body }) => JSON.parse(body));
    const labels = (prompts) => new Set(prompts.map(({ id, content }) => `${id} ${content}`));
    assert.deepEqual(labels(sent), labels(stored));
    assert.deepEqual(labels(await this.server.order("prompts")), labels(stored));
    return { repeats: sent.length - stored.length };
  }

  #query(sql) {
    const database = path.join(this.#dataDir, "copperleaf.sqlite");
    const options = ["-init", "/dev/null", "-batch", "-json"];
    return JSON.parse(execFileSync("sqlite3", [...options, database, sql], { maxBuffer: Infinity }));
  }
}
