import assert from "node:assert/strict";
import { test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";
import { Machine, UPLOAD_ROUTE } from "./machine.js";

const KILLS = 24;
const BACKLOG = 60;

/**
 * Kills the back end at a random moment after the command has begun to raise that count. A kill counts only if the
 * work was then seen to be partly done; Codex writes more whenever there is too little left to interrupt.
 */
async function killInMidWork(machine, command, count) {
  const done = async () => (await machine.counts())[count];
  for (let kills = 0, tries = 0; kills < KILLS; tries++) {
    assert.ok(tries < 10 * KILLS, "the kills keep missing the work");
    const before = await done();
    while (machine.typed.length - before < BACKLOG) machine.addSessions(1);

    let running = true;
    const end = () => (running = false);
    machine.driver.invoke(command).then(end, end);
    let seen = before;
    while (running && seen === before) seen = await done();
    await delay(Math.random() * 4);
    await machine.killAndRelaunch();

    const after = await done();
    assert.ok(after >= seen, "what the user has seen done stays done");
    if (before < after && after < machine.typed.length) kills++;
  }
}

test("scans that are killed lose no prompt and store none twice", async (t) => {
  const machine = await Machine.start(t);
  await killInMidWork(machine, "scan_prompts", "stored");
  await machine.assertRecovers();
});

test("uploads that are killed get every prompt to the server, a repeat under the same id", async (t) => {
  const machine = await Machine.start(t);
  await killInMidWork(machine, "upload_now", "uploaded");

  // The worst moment is not left to chance: the server has the prompt, and its answer is on the way.
  await machine.server.order("misbehave", { route: UPLOAD_ROUTE, hold: "before_answer", times: 1 });
  const upload = assert.rejects(machine.driver.invoke("upload_now"), /SIGKILL/);
  assert.ok(await machine.server.order("wait_until_holding"));
  await machine.killAndRelaunch();
  await machine.server.order("release");
  await upload;

  const { repeats } = await machine.assertRecovers();
  assert.ok(repeats >= 1);
});
