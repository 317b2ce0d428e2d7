// Measures the back end and holds each figure against its target. The one argument is a scratch folder.
// Times are judged as ratios within the run, so that the targets mean the same on any machine.

import { generateArchive, measureFirstScan, measureLongLine, measureReview, timeJq } from "./archive.js";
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

function printAgainstTenth(work, ms, msOnTenth, limit) {
  const ratio = `${(ms / msOnTenth).toFixed(2)} × a tenth's`;
  printRow({ work, figure: duration(ms), ratio, target: `≤ ${limit} ×`, met: ms <= limit * msOnTenth });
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

async function benchUpload() {
  const [large, small] = [await measureUpload(full), await measureUpload(tenth)];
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
  printAgainstJq("scan with nothing new, all uploaded", large.rescan);
  printAgainstJq("list_prompts, all uploaded", large.list);
}

printHeading();
printRow({ work: `J: jq over ${count(full.files)} files with ${count(full.added)} prompts`, figure: duration(jq) });
await benchScan();
await benchReview();
await benchUpload();
