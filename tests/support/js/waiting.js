import { statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as pause } from "node:timers/promises";

/** How long a wait goes on before it says what it waits for. It goes on after that, as a busy machine may need. */
const NOTICE_AFTER_MS = 60_000;

/**
 * Tries `attempt` every `everyMs` until it says that it is `done`, and returns its `value`. A wait has no end of its
 * own, since no time is enough on every machine; one that lasts says so once, with what `waitingFor` gives.
 */
export async function keepTrying(attempt, { everyMs, waitingFor }) {
  const started = Date.now();
  let told = false;
  for (;;) {
    const { done, value } = await attempt();
    if (done) return value;
    if (!told && Date.now() - started > NOTICE_AFTER_MS) {
      told = true;
      process.stderr.write(`still waiting for ${waitingFor()}\n`);
    }
    await pause(everyMs);
  }
}

/** Lets the clock pass on, so that what happens next has a later time than what happened before. */
export function passAMillisecond() {
  const before = Date.now();
  while (Date.now() <= before);
}

/** The same for the times that the system gives files, which may lag the clock by a few milliseconds. */
export function passTheFilesClock(folder) {
  const before = Date.now();
  const probe = path.join(folder, "clock");
  do writeFileSync(probe, "");
  while (Math.floor(statSync(probe).ctimeMs) <= before);
}
