import assert from "node:assert/strict";
import { test } from "node:test";
import { Machine } from "./machine.js";

/**
 * Lets the disk fill up ever later in `work`, until there is room for it to succeed. `afterFailure` is called each
 * time that there wasn't, with room on the disk again.
 */
async function fillDiskThroughout(machine, work, afterFailure) {
  for (let writes = 0; ; writes++) {
    const failure = await machine.withDiskFullAfter(writes, work).then(
      () => null,
      (error) => error,
    );
    if (!failure) return assert.ok(writes > 0, "the disk never got full");
    assert.doesNotMatch(failure.message, /without answering|后台任务意外结束/);
    await afterFailure();
  }
}

test("a scan that fills the disk fails, and keeps what was stored", async (t) => {
  const machine = await Machine.start(t);
  machine.addSessions(4);
  const progress = [0];
  await fillDiskThroughout(
    machine,
    () => machine.driver.invoke("scan_prompts"),
    async () => {
      const { stored } = await machine.counts();
      assert.ok(stored >= progress.at(-1));
      progress.push(stored);
    },
  );
  assert.ok(
    progress.some((stored) => stored > 0 && stored < machine.typed.length),
    "none failed halfway",
  );
  assert.equal((await machine.counts()).stored, machine.typed.length);
  await machine.assertRecovers();
});

test("a save that fills the disk fails, and never pairs a token with the other address", async (t) => {
  const machine = await Machine.start(t);
  const { driver, server } = machine;
  const old = { server_url: server.http, collector_token: server.token };
  const edited = { server_url: server.http.replace("127.0.0.1", "localhost"), collector_token: "another-token" };
  await server.order("add_token", { token: edited.collector_token, owner: server.owner });

  async function inUse() {
    await driver.invoke("check_server");
    const { headers } = (await server.order("requests")).at(-1);
    return { server_url: `http://${headers.host}/`, collector_token: headers.authorization.replace("Bearer ", "") };
  }

  const config = { ...(await driver.invoke("get_config")), ...edited };
  let refused = 0;
  await fillDiskThroughout(
    machine,
    () => driver.invoke("save_config", { config }),
    async () => {
      // Keywords and windows are applied after the settings are stored, and a failure there leaves those in force.
      const stored = (await driver.invoke("get_config")).server_url === edited.server_url;
      assert.deepEqual(await inUse(), stored ? edited : old);
      if (stored) await driver.configure(old);
      else refused++;
    },
  );
  assert.ok(refused > 0);
  assert.deepEqual(await inUse(), edited);
});

test("an upload that fills the disk fails, and marks only what the server has", async (t) => {
  const machine = await Machine.start(t);
  machine.addSessions(3);
  await machine.driver.invoke("scan_prompts");
  await fillDiskThroughout(
    machine,
    async () => {
      const [run] = await machine.driver.invoke("upload_now");
      if (run?.status === "failed") throw new Error(run.message);
    },
    async () => {
      const { stored, uploaded } = await machine.counts();
      assert.equal(stored, machine.typed.length);
      assert.ok(uploaded <= (await machine.server.order("prompts")).length);
    },
  );
  assert.equal((await machine.counts()).uploaded, machine.typed.length);
  const { repeats } = await machine.assertRecovers();
  assert.ok(repeats >= 1, "the disk never got full between an answer and its receipt");
});
