// Scanning a Codex folder and reviewing its prompts. Every measurement also checks that the work was done.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, mkdtempSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { allHistory, writeSession } from "../tests/support/js/codex-home.js";
import { CommandDriver } from "../tests/support/js/command-driver.js";
import { medianTime, peakMemory, time } from "./measure.js";

const GENERATOR = fileURLToPath(new URL("make-codex-home", import.meta.url));

function newArchive(scratch) {
  const folder = mkdtempSync(path.join(scratch, "archive-"));
  return {
    codexHome: path.join(folder, "codex"),
    dataDir: path.join(folder, "data"),
    parent: path.join(folder, "work"),
  };
}

/**
 * A Codex folder, its projects' folders, a place for its data folder, and the generator's summary of what a scan must
 * find. `options` go to the generator.
 */
export function generateArchive(scratch, sessions, options = []) {
  const archive = newArchive(scratch);
  const args = [archive.codexHome, "--sessions", String(sessions), "--parent", archive.parent, ...options];
  const summary = JSON.parse(execFileSync(GENERATOR, args));
  for (const project of summary.projects) mkdirSync(project, { recursive: true });
  execFileSync("sync", ["--file-system", scratch]); // or the database's first flush would wait for all of it
  return { ...archive, ...summary };
}

/** The yardstick: how long jq takes to pick the prompts out of the same files. */
export function timeJq({ codexHome }) {
  const jq = ["jq", "-c", 'select(.payload.type=="user_message")|.payload.message'];
  const stdio = ["ignore", "ignore", "inherit"];
  return time(() => execFileSync("find", [codexHome, "-name", "*.jsonl", "-exec", ...jq, "{}", "+"], { stdio }));
}

/** Runs `work` on a back end of its own, so that the peak memory is that work's alone. */
export async function withDriver(options, work) {
  const driver = new CommandDriver(options);
  try {
    return { ...(await work(driver)), peak: peakMemory(driver.pid) };
  } finally {
    await driver.stop();
  }
}

export async function scan(driver, expectedAdded = 0) {
  const { added, warnings } = await driver.invoke("scan_prompts");
  assert.deepEqual({ added, warnings }, { added: expectedAdded, warnings: [] });
}

export function measureFirstScan({ dataDir, codexHome, projects, added }) {
  return withDriver({ dataDir }, async (driver) => {
    await driver.configure({ codex_home: codexHome, projects: projects.map(allHistory) });
    return { scan: await time(() => scan(driver, added)) };
  });
}

/** Of an archive that has been scanned. It is left as it was. */
export function measureReview({ dataDir, pending }) {
  return withDriver({ dataDir }, async (driver) => {
    const { items } = await driver.invoke("list_prompts", { query: {} });
    const ids = items.map(({ id }) => id);
    const setExcluded = (excluded) => () => driver.invoke("set_excluded", { ids, excluded });
    return {
      rescan: await medianTime(5, () => scan(driver)),
      detail: await medianTime(ids.length, (n) => driver.invoke("prompt_detail_page", { id: ids[n], page: 1 })),
      exclude: await medianTime(21, setExcluded(true), setExcluded(false)),
      list: await medianTime(9, async () => {
        const { summary } = await driver.invoke("list_prompts", { query: {} });
        assert.equal(summary.pending, pending);
      }),
    };
  });
}

/** The first scan of a session in which a tool's output of that size comes before the prompt. */
export function measureLongLine(scratch, megabytes) {
  const archive = { ...newArchive(scratch), projects: ["/home/dev/shop"], added: 1 };
  const file = writeSession(archive.codexHome, { id: "long", cwd: archive.projects[0], prompts: [] });
  const append = (type, payload) =>
    appendFileSync(file, `${JSON.stringify({ timestamp: "2025-01-01T00:00:00Z", type, payload })}\n`);
  append("response_item", { type: "function_call_output", output: "x".repeat(megabytes * 1e6) });
  append("event_msg", { type: "user_message", message: "继续" });
  return measureFirstScan(archive);
}
