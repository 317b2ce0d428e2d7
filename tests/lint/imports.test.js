import assert from "node:assert/strict";
import { it } from "node:test";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";

const eslint = new ESLint({ cwd: fileURLToPath(new URL("../..", import.meta.url)) });

/** A module of the page, a line that it might hold, and what the lint says to that. */
const CASES = [
  ["flows/list.js", 'import "./detail.js";', []],
  ["flows/detail.js", 'import "./list.js";', ["cycle"]],
  ["flows/detail.js", 'export { saveSettings } from "./settings.js";', ["cycle"]],
  ["views/history.js", 'import "../flows/list.js";', ["layer"]],
  ["views/queue/row.js", 'import "../../backend/bridge.js";', ["layer"]],
  ["flows/list.js", 'import "../widgets/dom.js";', ["layer"]],
  ["stray.js", 'import "./base/text.js";', ["layer"]],
  ["base/text.js", 'import("../main.js");', ["dynamic"]],
  ["flows/detail.js", 'import "./list";', ["unresolved"]],
  ["views/frame.js", 'export * from "./queue";', ["unresolved"]],
];

it("the lint refuses an import that points up or closes a circle", async () => {
  for (const [module, line, expected] of CASES) {
    const [{ messages }] = await eslint.lintText(line, { filePath: `ui/src/${module}` });
    const objections = messages.map(({ messageId }) => messageId);
    assert.deepEqual(objections, expected, `${module}: ${line}`);
  }
});
