import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

const MINUTE = 60_000;

/**
 * Writes one session file into a Codex data folder. `prompts` are the typed texts, newest first and a minute apart;
 * the newest was typed `minutesAgo`. Returns the path of the file.
 */
export function writeSession(codexHome, { id, cwd, title = "", prompts, minutesAgo = 1 }) {
  const newest = Date.now() - minutesAgo * MINUTE;
  const record = (age, type, payload) => ({ timestamp: new Date(newest - age * MINUTE).toISOString(), type, payload });
  const records = [
    record(prompts.length, "session_meta", { id, cwd, title, source: "cli" }),
    ...prompts.map((message, age) => record(age, "event_msg", { type: "user_message", message })).reverse(),
  ];
  const folder = path.join(codexHome, "sessions");
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `rollout-${id}.jsonl`);
  writeFileSync(file, records.map((line) => `${JSON.stringify(line)}\n`).join(""));
  return file;
}

/** The rule that tracks everything ever typed in a project. */
export const allHistory = (project) => ({ path: project, name: "", enabled: true, lookback_hours: null });
