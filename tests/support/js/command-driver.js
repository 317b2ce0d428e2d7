import { built } from "./build.js";
import { JsonProcess } from "./json-process.js";

/** The real back end, with pipes in place of the window. */
export class CommandDriver extends JsonProcess {
  #calls = 0;

  /** The addresses that the back end has asked a browser to open. */
  opened = [];

  /** Whether it has ended in order to restart. */
  restarted = false;

  /**
   * `args` are the driver's options, such as `["--token", token]`. Of the caller's environment only `env` is passed
   * on, which keeps the real home folder and any proxy out of reach. `program` is another build's driver.
   */
  constructor({ dataDir, args = [], env = {}, program = built("bin/command-driver") }) {
    super(program, args, { HOME: dataDir, COPPERLEAF_DATA_DIR: dataDir, ...env }, (line) => {
      if (line.opened) this.opened.push(line.opened);
      else if (line.restart) this.restarted = true;
      else this.settle(line.id, line);
    });
  }

  /** Resolves with the command's result, or rejects with an `Error` that holds the back end's message. */
  invoke(command, args = {}) {
    const id = ++this.#calls;
    return this.request(id, { id, command, args });
  }

  /** Saves the stored settings with these changes. */
  async configure(changes) {
    return this.invoke("save_config", { config: { ...(await this.invoke("get_config")), ...changes } });
  }
}
