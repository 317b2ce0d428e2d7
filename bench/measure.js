import { readFileSync } from "node:fs";

/** Milliseconds that the work takes. */
export async function time(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

/** For work that can be repeated; it is told the number of the round. `undo` follows each round, untimed. */
export async function medianTime(rounds, work, undo = () => {}) {
  const times = [];
  for (let round = 0; round < rounds; round++) {
    times.push(await time(() => work(round)));
    await undo();
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

/** The most that a running process has had resident, shared libraries included, in MB. */
export function peakMemory(pid) {
  const [, kibibytes] = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmHWM:\s*(\d+)/m);
  return (kibibytes * 1024) / 1e6;
}
