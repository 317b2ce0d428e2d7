// What the shipped executable costs while it sits in the tray. Prints rows of the benchmarks' table.

import { readdirSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { Program } from "../tests/desktop/program.js";
import { Session, processFile } from "../tests/desktop/session.js";
import { printMemory, printRow } from "./table.js";

const WINDOWS = 20;
const SETTLE_MS = 2000;
const IDLE_SECONDS = 10; // a third of the time between two schedule passes

/** In MB. Only written pages count: clean ones are the libraries' files, which the kernel may drop. */
const privateMemory = (pid) => (processFile(pid, "smaps_rollup").match(/^Private_Dirty:\s*(\d+)/m)[1] * 1024) / 1e6;

const cpuMs = (pid, thread) => Number(processFile(pid, `task/${thread}/schedstat`).split(" ")[0]) / 1e6;

async function idleCpuMs(pid) {
  const threads = () => readdirSync(`/proc/${pid}/task`);
  const before = new Map(threads().map((thread) => [thread, cpuMs(pid, thread)]));
  await delay(IDLE_SECONDS * 1000);
  return threads().reduce((sum, thread) => sum + cpuMs(pid, thread) - (before.get(thread) ?? 0), 0);
}

async function benchMemory(program) {
  await program.trayMenu();
  await delay(SETTLE_MS);
  printMemory("in the tray, private memory", privateMemory(program.pid), 35);

  for (let opened = 0; opened < WINDOWS; opened++) {
    await program.chooseInTray("打开 Copperleaf");
    await program.window();
    await delay(SETTLE_MS);
    await program.closeWindow();
  }
  await delay(SETTLE_MS);
  printMemory(`after ${WINDOWS} windows, private memory`, privateMemory(program.pid), 45);
  const left = program.webProcesses().length;
  printRow({ work: `after ${WINDOWS} windows, web processes`, figure: String(left), target: "0", met: left === 0 });
}

async function benchIdle({ pid }) {
  const ms = Math.min(await idleCpuMs(pid), await idleCpuMs(pid)); // a schedule pass falls into one span at most
  printRow({
    work: `CPU time in ${IDLE_SECONDS} s between passes`,
    figure: `${ms.toFixed(2)} ms`,
    target: "< 1 ms",
    met: ms < 1,
  });
}

const session = new Session();
try {
  await session.start();
  const program = new Program(session, { args: ["--background"], env: { WEBKIT_INSPECTOR_HTTP_SERVER: undefined } });
  await benchMemory(program);
  await benchIdle(program);
} finally {
  await session.close();
}
