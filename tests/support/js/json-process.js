import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";

/** A child process that reads requests and prints answers, one JSON value a line. */
export class JsonProcess {
  #child;
  #waiting = new Map();

  /** Resolves with the exit code, or the name of the signal, once the process has ended. */
  ended;

  /** `onLine` gets each printed value, and passes the answers among them to `settle`. */
  constructor(program, args, env, onLine) {
    this.#child = spawn(program, args, { env, stdio: ["pipe", "pipe", "inherit"] });
    // A write to a process that has gone fails; the request learns of that through `ended`.
    this.#child.stdin.on("error", () => {});
    createInterface({ input: this.#child.stdout }).on("line", (line) => onLine(JSON.parse(line)));
    this.ended = once(this.#child, "close").then(([code, signal]) => code ?? signal);
  }

  get pid() {
    return this.#child.pid;
  }

  /** Waits for the answer with this id. Rejects with its error text, or when the process ends first. */
  async answer(id) {
    const answered = new Promise((resolve) => this.#waiting.set(id, resolve));
    const gone = this.ended.then((how) => ({ error: `${this.#child.spawnfile} ended (${how}) without answering` }));
    const { result, error } = await Promise.race([answered, gone]);
    if (error !== undefined) throw new Error(error);
    return result;
  }

  request(id, value) {
    this.#child.stdin.write(`${JSON.stringify(value)}\n`);
    return this.answer(id);
  }

  settle(id, answer) {
    this.#waiting.get(id)(answer);
    this.#waiting.delete(id);
  }

  /** Ends the input and waits for the process to finish. */
  stop() {
    this.#child.stdin.end();
    return this.ended;
  }
}
