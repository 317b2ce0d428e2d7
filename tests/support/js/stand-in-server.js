import { built } from "./build.js";
import { JsonProcess } from "./json-process.js";

/**
 * A collection server on the loopback interface. It has the members of its opening line (`https`, `ca_file`, `token`
 * and so on); stand_in_server_main.cpp lists them and the orders it takes.
 */
export class StandInServer extends JsonProcess {
  #orders = 0;

  static async start() {
    // Answers carry no id but come in order, so their line number serves as one. Line 0 is the opening line.
    let lines = 0;
    const server = new StandInServer(built("bin/stand-in-server"), [], process.env, (line) => {
      server.settle(lines, lines === 0 ? { result: line } : line);
      lines += 1;
    });
    return Object.assign(server, await server.answer(0));
  }

  /** For example `order("withdraw", { id })`. */
  order(order, members = {}) {
    return this.request(++this.#orders, { order, ...members });
  }
}
