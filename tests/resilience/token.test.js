import assert from "node:assert/strict";
import { test } from "node:test";
import { Machine } from "./machine.js";

test("a token whose entry was missing for a while goes to its own address, and to no other", async (t) => {
  const machine = await Machine.start(t);
  const { server } = machine;
  machine.addSessions(1);

  await machine.killAndRelaunch("");
  await machine.driver.configure({ excluded_keywords: ["private"] });
  await machine.killAndRelaunch();
  await machine.assertRecovers();

  await machine.killAndRelaunch("");
  await machine.driver.configure({ server_url: server.http.replace("127.0.0.1", "localhost") });
  await machine.killAndRelaunch();
  const requests = await server.order("requests");
  await assert.rejects(machine.driver.invoke("upload_now"), /请先填写本人账号的采集密钥/);
  assert.deepEqual(await server.order("requests"), requests);
});
