/** Carries the page's calls to a back end, and lets a test watch them, delay their answers or answer in its place. */
export class Bridge {
  #backEnd;
  #holding = new Set();
  #held = [];
  #calls = [];

  /** By command, a function that answers instead of the back end. It gets the arguments and a way to ask after all. */
  answers;

  constructor(backEnd, answers = {}) {
    this.#backEnd = backEnd;
    this.answers = { ...answers };
  }

  async attach(page) {
    await page.exposeFunction("forwardCall", (command, args) => this.#forward(command, args));
    await page.addInitScript(() => {
      window.unansweredCalls = 0;
      window.copperleaf = {
        async invoke(command, args) {
          window.unansweredCalls += 1;
          const { result, error } = await window.forwardCall(command, args);
          window.unansweredCalls -= 1;
          if (error !== undefined) throw error;
          return result;
        },
      };
    });
  }

  async #forward(command, args) {
    this.#calls.push({ command, args });
    const ask = () => this.#backEnd.invoke(command, args);
    let answer;
    try {
      answer = { result: await (this.answers[command] ? this.answers[command](args, ask) : ask()) };
    } catch (error) {
      answer = { error: error.message };
    }
    if (this.#holding.delete(command)) await new Promise((resolve) => this.#held.push(resolve));
    return answer;
  }

  /** The arguments of each call of the command since this was last asked. */
  takeCalls(command) {
    const taken = this.#calls.filter((call) => call.command === command);
    this.#calls = this.#calls.filter((call) => call.command !== command);
    return taken.map((call) => call.args);
  }

  /** Makes the command fail, once. */
  failNext(command, text) {
    const usual = this.answers[command];
    this.answers[command] = () => {
      this.answers[command] = usual;
      throw new Error(text);
    };
  }

  /** From now on, the back end's answer to the command reaches the page with these members replaced. */
  amend(command, members) {
    this.answers[command] = async (args, ask) => ({ ...(await ask()), ...members });
  }

  /** Keeps the next answer to the command from the page until `release`. */
  holdNext(command) {
    this.#holding.add(command);
  }

  get heldCount() {
    return this.#held.length;
  }

  release() {
    for (const resolve of this.#held.splice(0)) resolve();
  }
}
