import assert from "node:assert/strict";
import { test } from "node:test";
import { FAULTS, LinkWorld } from "./link-world.js";

// What people do with links, judged against where each prompt was really typed: a table of sequences that went
// wrong once, and seeded random walks. COPPERLEAF_LINK_SEEDS runs more walks: seeds and ranges such as "17" or
// "3,40-45", or "+100" for that many after the fixed ones. COPPERLEAF_LINK_SUMMARY=1 prints a line of counts for each
// walk instead of failing it, and fails once at the end if any walk found a fault.

const HOME = ["shop", "blog", "notes", "diary"];

/** A home behind a link, with four folders and a link to one of them. */
const homeAt = (disk, cur) => [
  ...HOME.map((name) => ["mkdir", `disks/${disk}/${name}`]),
  ["link", "home", `disks/${disk}`],
  ["link", `disks/${disk}/cur`, cur],
];

const SEQUENCES = [
  {
    name: "a link inside a home behind a link, pointed at a tracked folder, keeps a private prompt when all is read again",
    steps: [
      ...homeAt("h0", "diary"),
      ["mkdir", "work/other"],
      ["track", "disks/h0/shop", "disks/h0/blog", "disks/h0/notes"],
      ["type", "home/notes"],
      ["type", "home/cur"],
      ["upload"],
      ["link", "disks/h0/cur", "blog"],
      ["track", "work/other"],
      ["upload"],
    ],
  },
  ...[
    ["keeps a private prompt when the folder that it is pointed at has moved", "diary"],
    ["sends an uploaded prompt once, though it is pointed at a moved folder", "shop"],
  ].map(([what, cur]) => ({
    name: `a link inside a home behind a link ${what}`,
    steps: [
      ...homeAt("h0", cur),
      ["track", "disks/h0/shop", "disks/h0/blog", "disks/h0/notes"],
      ["type", "home/notes"],
      ["type", "home/cur"],
      ["upload"],
      ["move", "disks/h0/blog", "blog-m1"],
      ["link", "disks/h0/cur", "blog-m1"],
      ["upload"],
    ],
  })),
  {
    name: "a prompt stays in the folder that a link led to when that folder moves and the link is pointed elsewhere",
    steps: [
      ["mkdir", "work/notes"],
      ["mkdir", "work/secret"],
      ["mkdir", "links"],
      ["link", "links/r", "../work/secret"],
      ["track", "work/notes"],
      ["type", "links/r"],
      ["scan"],
      ["link", "links/r", "../work/notes"],
      ["move", "work/secret", "secret-m1"],
      ["upload"],
    ],
  },
  {
    name: "what was typed through a link inside a home is held back when the home moved and the link was pointed again",
    steps: [
      ["mkdir", "disks/h1/shop"],
      ["mkdir", "disks/h1/diary"],
      ["link", "home", "disks/h1"],
      ["link", "disks/h1/cur", "shop"],
      ["track", "disks/h1/shop"],
      ["type", "home/cur"],
      ["upload"],
      ["link", "home/cur", "diary"],
      ["type", "home/cur"],
      ["rename", "disks/h1", "h2"],
      ["link", "home", "disks/h2"],
      ["track", "disks/h2/shop"],
      ["link", "home/cur", "shop"],
      ["upload"],
    ],
  },
  {
    name: "a prompt typed in a folder stays there when the folder moves and the link left in its place is pointed elsewhere",
    steps: [
      ["mkdir", "work/private"],
      ["mkdir", "work/shop"],
      ["mkdir", "work/notes"],
      ["track", "work/shop"],
      ["type", "work/private"],
      ["upload"],
      ["move", "work/private", "private-m1"],
      ["link", "work/private", "shop"],
      ["track", "work/notes"],
      ["upload"],
    ],
  },
  ...[
    ["two days back", 2],
    ["to now", 0],
  ].map(([when, daysAgo]) => ({
    name: `a link whose time was set ${when}, and that leads where it led, keeps what is typed through it`,
    steps: [
      ["mkdir", "shop"],
      ["link", "cur", "shop"],
      ["track", "shop"],
      ["type", "cur"],
      ["scan"],
      ["type", "cur", { again: true }],
      ["touch", "cur", daysAgo],
      ["type", "cur", { again: true }],
      ["scan"],
    ],
  })),
];

for (const { name, steps } of SEQUENCES) {
  test(name, async (t) => {
    const world = await LinkWorld.start(t);
    await runAll(world, steps, "a fixed sequence");
    assert.deepEqual(world.faults, [], world.report("a fixed sequence"));
  });
}

async function runAll(world, steps, replay) {
  try {
    for (const step of steps) await world.run(step);
    await world.settle();
  } catch (error) {
    error.message += `\n${world.report(replay)}`;
    throw error;
  }
}

/** A small generator of numbers in [0, 1) that a seed fixes. */
function mulberry32(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = Math.imul(state ^ (state >>> 15), state | 1);
    mixed ^= mixed + Math.imul(mixed ^ (mixed >>> 7), mixed | 61);
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = ["机密", "口令"];

/** The steps of one seed. Each is chosen from what the model holds, never from what the program did. */
class Walk {
  #random;
  #queued = [];
  #made = 0;
  #disk = 0;
  #excluded = new Set();
  #words = new Set();

  constructor(seed) {
    this.#random = mulberry32(seed);
    this.length = 25 + Math.floor(this.#random() * 16);
  }

  #pick(list) {
    return list[Math.floor(this.#random() * list.length)];
  }

  #chance(odds) {
    return this.#random() < odds;
  }

  /** Four folders at work, four in a home behind a link, and links to them of every kind. */
  layout() {
    const work = ["shop", "notes", "secret", "blog"];
    const tracked = [
      ...work.filter(() => this.#chance(0.4)).map((name) => `work/${name}`),
      ...HOME.filter(() => this.#chance(0.4)).map((name) => `${this.#pick(["home", "disks/h0"])}/${name}`),
    ];
    return [
      ...work.map((name) => ["mkdir", `work/${name}`]),
      ...homeAt("h0", this.#pick(HOME)),
      ["mkdir", "links"],
      ["link", "links/r", `../work/${this.#pick(work)}`],
      ["link", "links/a", this.#pick([`/work/${this.#pick(work)}`, `/home/${this.#pick(HOME)}`])],
      ["link", "links/in", "/home"],
      ["track", ...(tracked.length > 0 ? tracked : ["work/shop"])],
    ];
  }

  /** Whether steps that finish one are still to come, as a home's link after the home has moved. */
  get busy() {
    return this.#queued.length > 0;
  }

  /** The next step, for the world as it is now. */
  next(world) {
    while (this.#queued.length > 0) {
      const step = this.#queued.shift()(world);
      if (step) return step;
    }
    const names = (written, kind) =>
      [...world.resolve(written).folder.children.values()]
        .filter((entry) => entry.kind === kind && entry.name !== "cur")
        .map((entry) => entry.name);
    const folders = [
      ...names("work", "folder").map((name) => `work/${name}`),
      ...names("home", "folder").map((name) => `home/${name}`),
    ];
    const leftLinks = [
      ...names("work", "link").map((name) => `work/${name}`),
      ...names("home", "link").map((name) => `home/${name}`),
    ];
    const links = ["home", "home/cur", "links/r", "links/a", "links/in", ...leftLinks];
    const made = () => ++this.#made;

    const choices = {
      type: 30,
      scan: 7,
      upload: 10,
      point: 10,
      remake: 4,
      touch: 5,
      move: 6,
      moveHome: this.#disk < 2 ? 2 : 0,
      track: 4,
      exclude: world.prompts.length > this.#excluded.size ? 3 : 0,
      keyword: this.#words.size < WORDS.length ? 2 : 0,
      mkdir: 2,
    };
    let roll = this.#random() * Object.values(choices).reduce((sum, weight) => sum + weight);
    const op = Object.keys(choices).find((key) => (roll -= choices[key]) < 0);
    switch (op) {
      case "type": {
        const kinds = [
          folders.filter((written) => written.startsWith("work/")),
          leftLinks,
          ["links/a"],
          ["links/r"],
          folders.filter((written) => written.startsWith("home/")),
          ["home/cur"],
          ["links/in/cur", ...names("home", "folder").map((name) => `links/in/${name}`)],
        ].map((paths) => paths.filter((written) => world.resolve(written)));
        const where = this.#pick(this.#pick(kinds.filter((paths) => paths.length > 0)));
        const word = this.#chance(0.15) ? this.#pick(WORDS) : undefined;
        return ["type", where, { again: this.#chance(0.5), ...(word && { word }) }];
      }
      case "point": {
        const inHome = [...names("home", "folder"), ...names("home", "link")];
        const atWork = [...names("work", "folder"), ...names("work", "link")];
        const targets = {
          "home/cur": inHome,
          "links/r": atWork.map((name) => `../work/${name}`),
          "links/a": [...atWork.map((name) => `/work/${name}`), ...inHome.map((name) => `/home/${name}`)],
        };
        const link = this.#pick(Object.keys(targets));
        return ["link", link, this.#pick(targets[link])];
      }
      case "remake": {
        const link = this.#pick(links);
        return ["link", link, world.entryAt(link).target];
      }
      case "touch":
        return ["touch", this.#pick(links), this.#pick([0, 2])];
      case "move": {
        const folder = this.#pick(folders);
        return ["move", folder, `${folder.split("/").pop()}-m${made()}`];
      }
      case "moveHome": {
        const [from, to] = [`disks/h${this.#disk}`, `disks/h${++this.#disk}`];
        this.#queued.push(
          () => ["link", "home", to],
          // Then the user tracks again what the settings name by the home's old path.
          (now) => {
            const lost = now.staleSaves.filter(({ folder }) => folder && !now.trackedFolders.has(folder));
            return lost.length > 0 && ["track", ...new Set(lost.map(({ folder }) => folder.path))];
          },
        );
        return ["rename", from, to.split("/").pop()];
      }
      case "track": {
        const untracked = folders.filter((written) => !world.trackedFolders.has(world.resolve(written).folder));
        if (untracked.length === 0) return ["scan"];
        const written = this.#pick(untracked);
        const real = world.resolve(written).folder.path;
        return ["track", this.#chance(0.5) ? written : real];
      }
      case "exclude": {
        const n = this.#pick(world.prompts.map((prompt) => prompt.n).filter((each) => !this.#excluded.has(each)));
        this.#excluded.add(n);
        return ["exclude", n];
      }
      case "keyword": {
        const word = this.#pick(WORDS.filter((each) => !this.#words.has(each)));
        this.#words.add(word);
        return ["keyword", word];
      }
      case "mkdir":
        return ["mkdir", `${this.#pick(["work", "home"])}/new${made()}`];
      default:
        return [op];
    }
  }
}

async function walk(t, seed) {
  const world = await LinkWorld.start(t);
  const replay = `seed ${seed} (COPPERLEAF_LINK_SEEDS=${seed} replays it)`;
  const generator = new Walk(seed);
  try {
    for (const step of generator.layout()) await world.run(step);
    for (let done = 0; done < generator.length || generator.busy; done++) await world.run(generator.next(world));
  } catch (error) {
    error.message += `\n${world.report(replay)}`;
    throw error;
  }
  await runAll(world, [], replay);
  return world;
}

const SEEDS_IN_CI = [1, 22, 23, 44, 48, 80, 81, 141, 230, 238, 309, 435];

function seedsAsked(text) {
  if (!text) return [];
  if (text.startsWith("+")) {
    const after = Math.max(...SEEDS_IN_CI);
    return Array.from({ length: Number(text.slice(1)) }, (_, index) => after + 1 + index);
  }
  return text.split(",").flatMap((part) => {
    const [first, last = first] = part.split("-").map(Number);
    return Array.from({ length: last - first + 1 }, (_, index) => first + index);
  });
}

const summary = Boolean(process.env.COPPERLEAF_LINK_SUMMARY);
const seeds = [...new Set([...SEEDS_IN_CI, ...seedsAsked(process.env.COPPERLEAF_LINK_SEEDS)])];
const faulty = [];

for (const seed of seeds) {
  test(`a random walk of what people do with links, seed ${seed}`, async (t) => {
    const world = await walk(t, seed);
    if (summary) {
      const counts = world.counts();
      const line = Object.entries(counts).map(([kind, count]) => `${kind} ${count}`);
      t.diagnostic(`seed ${seed}: ${line.join(", ")}; ${world.steps.length} steps, ${world.prompts.length} prompts`);
      if (FAULTS.some((kind) => counts[kind] > 0)) faulty.push(seed);
    } else {
      assert.deepEqual(world.faults, [], world.report(`seed ${seed} (COPPERLEAF_LINK_SEEDS=${seed} replays it)`));
    }
  });
}

if (summary) {
  test("no walk that was counted found a fault", () => assert.deepEqual(faulty, []));
}
