import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { allHistory } from "../support/js/codex-home.js";
import { CommandDriver } from "../support/js/command-driver.js";

const PROJECT = "/home/dev/shop";
const SECRET = "只给自己看的提示词";
const TIME = new Date().toISOString();

const line = (record) => JSON.stringify(record);
const header = line({ timestamp: TIME, type: "session_meta", payload: { id: "s", cwd: PROJECT, source: "cli" } });
const typed = (message) => line({ timestamp: TIME, type: "event_msg", payload: { type: "user_message", message } });
const prompt = (rest) => `{"timestamp":"${TIME}","type":"event_msg","payload":{"type":"user_message",${rest}}}`;

/** Lines that stop a scan, though some of them are JSON. Each of them holds the secret, or lies beside it. */
const DAMAGED = {
  "no JSON": prompt(`"message":"${SECRET}"`).slice(0, -2),
  "a prompt that is a number": prompt(`"message":42,"note":"${SECRET}"`),
  "a payload that is a string": line({ timestamp: TIME, type: "event_msg", payload: SECRET }),
  NaN: prompt(`"message":NaN,"note":"${SECRET}"`),
  "a lone surrogate": prompt(`"message":"${SECRET}\\ud800"`),
  "nesting past the limit": prompt(`"message":"${SECRET}","extra":${"[".repeat(200)}${"]".repeat(200)}`),
  "a repeated member": prompt(`"message":"${SECRET}","message":"${SECRET}"`),
};

// 65,536 bytes and more wait on disk while they are read.
const LARGE = line({
  timestamp: TIME,
  type: "response_item",
  payload: { type: "reasoning", text: "x".repeat(200_000) },
});
const LARGE_DAMAGED = prompt(`"message":42,"note":"${"x".repeat(100_000)}"`);

/**
 * Where a damaged line lies. `scanned` are read by a scan before `added` follow them, and `at` is the number of the
 * damaged line in the file.
 */
const PLACES = [
  { name: "after the first prompt", scanned: [], added: [header, typed("a"), "damaged"], at: 3 },
  { name: "past a cursor", scanned: [header, typed("a"), typed("b")], added: [typed("c"), "damaged"], at: 5 },
  { name: "among large lines", scanned: [header, LARGE], added: [typed("a"), LARGE, LARGE_DAMAGED], at: 5 },
  { name: "in an archived session", folder: "archived_sessions", scanned: [], added: [header, "damaged"], at: 2 },
  { name: "after blank lines", scanned: [header, ""], added: ["\t", typed("a"), " \r", "damaged"], at: 6 },
  { name: "past blank lines before the header", scanned: ["", " "], added: [header, typed("a"), "damaged"], at: 5 },
];

async function startDriver(t) {
  const folder = realpathSync(mkdtempSync(path.join(tmpdir(), "copperleaf-damaged-")));
  const codexHome = path.join(folder, "codex");
  mkdirSync(path.join(codexHome, "sessions"), { recursive: true });
  mkdirSync(path.join(codexHome, "archived_sessions"));
  const driver = new CommandDriver({ dataDir: path.join(folder, "data") });
  t.after(async () => {
    await driver.stop();
    rmSync(folder, { recursive: true });
  });
  await driver.configure({ codex_home: codexHome, projects: [allHistory(PROJECT)] });
  return { driver, codexHome };
}

/** Both commands that scan give the same failure. */
async function scanFailure(driver) {
  const failures = [];
  for (const command of ["scan_prompts", "upload_now"]) {
    await assert.rejects(driver.invoke(command), (error) => failures.push(error.message) > 0);
  }
  assert.equal(failures[1], failures[0]);
  return failures[0];
}

const lines = (texts) => texts.map((text) => `${text}\n`).join("");

test("a scan that stops at a damaged line names its file and line, and nothing that the line holds", async (t) => {
  const { driver, codexHome } = await startDriver(t);
  const cases = [
    ...Object.entries(DAMAGED).map(([shape, damaged]) => ({ ...PLACES[0], name: shape, damaged })),
    ...PLACES.slice(1).map((place) => ({ damaged: DAMAGED["a repeated member"], ...place })),
  ];
  for (const [index, { name, folder = "sessions", scanned, added, at, damaged }] of cases.entries()) {
    const file = path.join(codexHome, folder, `rollout-${index}.jsonl`);
    writeFileSync(file, lines(scanned));
    if (scanned.length > 0) await driver.invoke("scan_prompts");
    appendFileSync(file, lines(added.map((text) => (text === "damaged" ? damaged : text))));

    assert.equal(await scanFailure(driver), `读取会话记录失败，位于 ${file} 第 ${at} 行`, name);
    rmSync(file);
  }
});

test("a scan passes over lines that hold only white space, wherever they stand", async (t) => {
  const { driver, codexHome } = await startDriver(t);
  const blanks = { empty: "", spaces: "   ", tabs: "\t\t", "a carriage return": "\r", large: " ".repeat(3_000_000) };
  const counted = async () => {
    const { added, skipped, warnings } = await driver.invoke("scan_prompts");
    return { added, skipped, warnings };
  };
  for (const [name, blank] of Object.entries(blanks)) {
    const file = path.join(codexHome, "sessions", "rollout-blank.jsonl");
    writeFileSync(file, lines([header, blank, typed(`${name}: 1`), blank, blank]));
    assert.deepEqual(await counted(), { added: 1, skipped: 0, warnings: [] }, name);

    // Read on from just after the blank lines, also from one that is still being written.
    appendFileSync(file, `${lines([typed(`${name}: 2`)])}${blank}`);
    assert.deepEqual(await counted(), { added: 1, skipped: 0, warnings: [] }, name);
    appendFileSync(file, lines([typed(`${name}: 3`), blank]));
    assert.deepEqual(await counted(), { added: 1, skipped: 0, warnings: [] }, name);
    rmSync(file);
  }
  const { total } = await driver.invoke("list_prompts", { query: {} });
  assert.equal(total, 3 * Object.keys(blanks).length);
});

test("a damaged header is named with its reason and line, and no more", async (t) => {
  const { driver, codexHome } = await startDriver(t);
  const file = path.join(codexHome, "sessions", "rollout-header.jsonl");
  // The header is the first line that holds more than white space.
  for (const blanks of [[], ["", " \t\r"]]) {
    for (const damaged of [
      `${header.slice(0, -2)},"id":"${SECRET}"}}`,
      line({ type: "session_meta", payload: SECRET }),
    ]) {
      writeFileSync(file, lines([...blanks, damaged, typed("a")]));
      const failure = await scanFailure(driver);
      assert.ok(failure.startsWith("会话头 JSON 格式无效："), failure);
      assert.ok(failure.endsWith(`，位于 ${file} 第 ${blanks.length + 1} 行`), failure);
      assert.ok(!failure.includes(SECRET), failure);
    }
  }

  writeFileSync(file, lines(["", " \t\r", header, typed("a")]));
  const read = await driver.invoke("scan_prompts");
  assert.deepEqual({ added: read.added, warnings: read.warnings }, { added: 1, warnings: [] });

  // A file of blank lines holds no prompt, and has no header as yet.
  writeFileSync(file, lines(["", " \t\r", ""]));
  const { files, warnings } = await driver.invoke("scan_prompts");
  assert.deepEqual({ files, warnings }, { files: 0, warnings: ["某个会话缺少可靠的会话元数据，已跳过。"] });
});
