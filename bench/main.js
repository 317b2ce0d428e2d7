// Measures the back end and holds each figure against its target. The one argument is a scratch folder.
// Times are judged as ratios within the run, so that the targets mean the same on any machine.

import { StandInServer } from "../tests/support/js/stand-in-server.js";
import { generateArchive, measureFirstScan, measureLongLine, measureReview, timeJq } from "./archive.js";
import { measureSettled } from "./settled.js";
import { duration, printHeading, printMemory, printRow } from "./table.js";
import { measureUpload } from "./upload.js";

const scratch = process.argv[2];
const full = generateArchive(scratch, 2000);
const tenth = generateArchive(scratch, 200);
const jq = await timeJq(full);

const count = (number) => Math.round(number).toLocaleString("en");

function printAgainstJq(work, ms, divisor) {
  const ratio = `J/${(jq / ms).toFixed(1)}`;
  printRow({ work, figure: duration(ms), ratio, target: divisor && `≤ J/${divisor}`, met: ms <= jq / divisor });
}

function printAgainst(yardstick, work, ms, msOfYardstick, limit) {
  const ratio = `${(ms / msOfYardstick).toFixed(2)} × ${yardstick}`;
  printRow({ work, figure: duration(ms), ratio, target: `≤ ${limit} ×`, met: ms <= limit * msOfYardstick });
}

const printAgainstTenth = printAgainst.bind(null, "a tenth's");

/** Uploads a scanned archive to a server of its own, and goes on in the state that this leaves. */
async function measureSynced(archive) {
  const server = await StandInServer.start();
  try {
    return { upload: await measureUpload(archive, server), settled: await measureSettled(archive, server) };
  } finally {
    await server.stop();
  }
}

async function benchScan() {
  const first = await measureFirstScan(full);
  await measureFirstScan(tenth);
  printAgainstJq("first scan", first.scan, 2);
  printMemory("first scan, peak memory", first.peak, 40);

  const [without, withLine] = [await measureLongLine(scratch, 0), await measureLongLine(scratch, 200)];
  printMemory("a 200 MB line that is no prompt, added peak memory", withLine.peak - without.peak, 8);
}

async function benchReview() {
  const [large, small] = [await measureReview(full), await measureReview(tenth)];
  printAgainstJq("scan with nothing new", large.rescan, 25);
  printAgainstJq("list_prompts, first page with counts", large.list, 50);
  printAgainstTenth("prompt_detail_page", large.detail, small.detail, 2);
  printAgainstTenth("set_excluded of 40 ids", large.exclude, small.exclude, 2);
}

function printUpload(large, small) {
  const { connections, barePost, perPrompt } = large;
  printAgainstTenth(`upload of ${count(full.pending)} prompts, each`, perPrompt, small.perPrompt, 1.5);
  printRow({ work: "bare POSTs to the same server", figure: `${count(1000 / barePost)}/s` });
  printRow({
    work: "upload, rate",
    figure: `${count(1000 / perPrompt)}/s`,
    ratio: `${(barePost / perPrompt).toFixed(2)} × bare POSTs`,
  });
  printRow({ work: "upload, connections", figure: count(connections), target: "1", met: connections === 1 });
  printMemory("upload, peak memory", large.peak, 40);
  printAgainstTenth("source-type report, each receipt", large.perReceipt, small.perReceipt, 1.5);
}

function printSettled(usual, fivefold) {
  printRow({ work: "all uploaded, with keywords and withdrawals:", figure: "" });
  const rows = [
    ["list", "list_prompts, slowest tab, scope or page", 50],
    ["search", "a search that finds nothing", 25],
    ["rescan", "scan with nothing new", 25],
  ];
  for (const [key, work, divisor] of rows) {
    printAgainstJq(`  ${work}`, usual[key], divisor);
    printAgainst("the above", "    on five times the archive", fivefold[key], usual[key], 6);
  }
  printMemory("  peak memory of these", usual.peak, 40);
}

/** Sessions without tool calls, so that storing the prompts is most of a scan's work, and they take little disk. */
async function measureBare(sessions) {
  const archive = generateArchive(scratch, sessions, ["--tool-calls", "0"]);
  const first = await measureFirstScan(archive);
  return { firstScan: first.scan, added: archive.added, ...(await measureSynced(archive)) };
}

async function benchSync() {
  const [large, small] = [await measureSynced(full), await measureSynced(tenth)];
  printUpload(large.upload, small.upload);
  const [half, fivefold] = [await measureBare(1000), await measureBare(10_000)];
  printSettled(large.settled, fivefold.settled);
  for (const { added, firstScan, settled } of [half, fivefold]) {
    printAgainst("the first", `scan after moving ${count(added)} uploaded prompts`, settled.moved, firstScan, 5);
  }
}

printHeading();
printRow({ work: `J: jq over ${count(full.files)} files with ${count(full.added)} prompts`, figure: duration(jq) });
await benchScan();
await benchReview();
await benchSync();
