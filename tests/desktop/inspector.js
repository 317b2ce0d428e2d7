// WebKit's remote inspector, which every WebKitGTK program offers when WEBKIT_INSPECTOR_HTTP_SERVER is set.

import { EventEmitter, once } from "node:events";
import WebSocket from "ws";

export class Inspector {
  #socket;
  #targetId;
  #answers = new EventEmitter();
  #lastId = 0;

  /** Attaches to the loaded page of the program that listens at `host`. Undefined while there is none. */
  static async attach(host) {
    const targets = await fetch(`http://${host}/`).then((answer) => answer.text(), String);
    const path = targets.match(/index\.html<.*'(\/socket\/.*?)'/)?.[1];
    if (!path) return undefined;
    const socket = new WebSocket(`ws://${host}${path}`);
    const [greeting] = await once(socket, "message");
    return new Inspector(socket, JSON.parse(greeting).params.targetInfo.targetId);
  }

  constructor(socket, targetId) {
    this.#socket = socket;
    this.#targetId = targetId;
    socket.on("message", (text) => {
      const { method, params } = JSON.parse(text);
      if (method !== "Target.dispatchMessageFromTarget") return;
      const answer = JSON.parse(params.message);
      this.#answers.emit(`answer ${answer.id}`, answer);
    });
    socket.on("error", () => {}); // a program that ends resets the connection
    // …and then answers nothing more: whoever waits for an answer is told so.
    socket.on("close", () => {
      if (this.#answers.listenerCount("error") > 0) this.#answers.emit("error", new Error("the page's program ended"));
    });
  }

  /** Runs `action(...args)` in the page. Gives its result, or throws what it throws. */
  async evaluate(action, ...args) {
    const expression = `(async () => (${action})(...${JSON.stringify(args)}))()
      .then((value) => ({ value }), (thrown) => ({ thrown: thrown?.message ?? thrown }))`;
    const promise = await this.#send("Runtime.evaluate", { expression });
    const settled = await this.#send("Runtime.awaitPromise", {
      promiseObjectId: promise.objectId,
      returnByValue: true,
    });
    if ("thrown" in settled.value) throw new Error(settled.value.thrown);
    return settled.value.value;
  }

  async #send(method, params) {
    if (this.#socket.readyState !== WebSocket.OPEN) throw new Error("the page's program ended");
    const id = ++this.#lastId;
    const message = JSON.stringify({ id, method, params });
    this.#socket.send(
      JSON.stringify({ id, method: "Target.sendMessageToTarget", params: { targetId: this.#targetId, message } }),
    );
    const [answer] = await once(this.#answers, `answer ${id}`);
    if (answer.error) throw new Error(answer.error.message);
    return answer.result.result;
  }
}
