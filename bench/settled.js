// The state that users live in: everything uploaded, a few keywords, and some prompts withdrawn.

import assert from "node:assert/strict";
import { renameSync, symlinkSync } from "node:fs";
import { scan, withDriver } from "./archive.js";
import { medianTime, time } from "./measure.js";

const KEYWORDS = ["password", "内部资料", "deploy deploy deploy"];
const STATUSES = ["", "pending", "uploaded", "excluded", "duplicate", "withdrawn"];
const WITHDRAWN = 5;

const list = (driver, query) => driver.invoke("list_prompts", { query });

async function settle(driver, server) {
  await driver.configure({ excluded_keywords: KEYWORDS });
  const { items } = await list(driver, { status: "uploaded" });
  for (const { id } of items.slice(0, WITHDRAWN)) await server.order("withdraw", { id });
  await scan(driver);
  const { summary } = await list(driver, {});
  assert.deepEqual([summary.pending, summary.withdrawn], [0, WITHDRAWN]);
  assert.ok(summary.excluded > 0);
  return { summary, sample: items[0] };
}

async function timeSlowestList(driver, { project, session_id }) {
  const queries = [...STATUSES.map((status) => ({ status })), { project }, { session_id }, { page: 1_000_000 }];
  const times = [];
  for (const query of queries) times.push(await medianTime(5, () => list(driver, query)));
  return Math.max(...times);
}

/** Moves every project, and leaves a link. */
function timeScanAfterMove(driver, { parent }) {
  renameSync(parent, `${parent}-moved`);
  symlinkSync(`${parent}-moved`, parent);
  return time(() => scan(driver));
}

/** Of an archive that has been uploaded to `server`. */
export function measureSettled(archive, server) {
  const options = { dataDir: archive.dataDir, args: ["--token", server.token], env: { SSL_CERT_FILE: server.ca_file } };
  return withDriver(options, async (driver) => {
    const { summary, sample } = await settle(driver, server);
    const figures = {
      list: await timeSlowestList(driver, sample),
      search: await medianTime(5, async () => assert.equal((await list(driver, { search: "nowhere" })).total, 0)),
      rescan: await medianTime(5, () => scan(driver)),
      moved: await timeScanAfterMove(driver, archive),
    };
    assert.deepEqual((await list(driver, {})).summary, summary);
    return figures;
  });
}
