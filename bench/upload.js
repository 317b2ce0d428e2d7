// Uploading an archive that has been scanned, over TLS on the loopback interface.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { scan, withDriver } from "./archive.js";
import { medianTime, time } from "./measure.js";

const ROUTE = "api/collector/prompts";

/** What one request costs a client that does nothing else: the limit for any upload. */
async function timeBarePost(server, body) {
  const posts = 5000;
  const options = [
    ...["--disable", "--silent", "--show-error", "--fail", "--fail-early", "--noproxy", "*"],
    ...["--cacert", server.ca_file, "--oauth2-bearer", server.token, "--json", body],
  ];
  const stdio = ["ignore", "ignore", "inherit"];
  return (
    (await time(() => execFileSync("curl", [...options, `${server.https}${ROUTE}?[1-${posts}]`], { stdio }))) / posts
  );
}

/** A report is over too soon to be timed just once, and is made again if its confirmations are gone. */
function forgetReports(dataDir) {
  execFileSync("sqlite3", [path.join(dataDir, "copperleaf.sqlite"), "DELETE FROM server_metadata_receipts"]);
}

async function timeSync(driver, server, { dataDir, pending }) {
  await driver.configure({ server_url: server.https, collector_token: server.token });
  // Both commands begin with a scan, which is not what is measured here.
  const idleScan = await medianTime(9, () => scan(driver));
  const upload = await time(() => driver.invoke("upload_now"));
  const report = await medianTime(
    9,
    () => scan(driver),
    () => forgetReports(dataDir),
  );
  assert.equal(Object.keys(await server.order("source_types")).length, pending);
  return {
    perPrompt: (upload - idleScan) / pending,
    perReceipt: (report - idleScan) / pending,
  };
}

export async function measureUpload(archive, server) {
  const { dataDir, pending } = archive;
  const env = { SSL_CERT_FILE: server.ca_file };
  const figures = await withDriver({ dataDir, env }, (driver) => timeSync(driver, server, archive));
  const requests = await server.order("requests", { route: ROUTE });
  assert.equal(requests.length, pending);
  return {
    ...figures,
    connections: new Set(requests.map(({ connection }) => connection)).size,
    barePost: await timeBarePost(server, requests[0].body),
  };
}
