import assert from "node:assert/strict";
import { test } from "node:test";
import { runAll, seedsAsked, walkSteps } from "./link-runs.js";
import { mulberry32 } from "./link-walks.js";
import { FAULTS, LinkWorld } from "./link-world.js";

// An upgrade from the release before this one: it scanned and uploaded on a data folder, and this build starts on the
// same folder and server with no scan between. What went out is judged as in the walks of links, and a test fails
// only on what this build sent or lost. COPPERLEAF_UPGRADE_SEEDS runs random walks that switch at a random step,
// with the syntax of COPPERLEAF_LINK_SEEDS ("+100" is seeds 1 to 100), and COPPERLEAF_LINK_SUMMARY=1 counts them.

const SEQUENCES = [
  {
    name: "a private prompt typed through a link inside a home stays back when the home was pointed elsewhere",
    steps: [
      ["mkdir", "disks/h0/diary"],
      ["mkdir", "disks/h9/shop"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "diary"],
      ["link", "disks/h9/cur", "shop"],
      ["track", "disks/h9/shop"],
      ["type", "home/cur", { minutesAgo: 4 * 60 }],
      ["type", "disks/h9/cur"],
      ["upload"],
      ["type", "home/cur", { again: true }],
      ["link", "home", "disks/h9"],
      ["upgrade"],
      ["scan"],
      ["upload"],
    ],
  },
  // The home leads to disks/h0 and then to disks/h9. A `cur` link on one disk leads to shop and then to blog, and is
  // typed through `tracked`; one on the other leads to diary, and is typed through `secret`.
  ...[
    {
      what: "through the link that the home leads to after it is pointed elsewhere",
      folders: ["disks/h0/shop", "disks/h0/blog", "disks/h9/diary"],
      tracked: ["disks/h0/cur", "home/cur"],
      secret: ["disks/h9/cur", "disks/h9/cur"],
    },
    {
      what: "through the home's link while the home led to it",
      folders: ["disks/h9/shop", "disks/h9/blog", "disks/h0/diary"],
      tracked: ["disks/h9/cur", "disks/h9/cur"],
      secret: ["disks/h0/cur", "home/cur"],
    },
  ].map(({ what, folders, tracked: [link, typedIn], secret: [secretLink, secretIn] }) => ({
    name: `a private prompt typed ${what} stays back when every file is read again`,
    steps: [
      ...folders.map((folder) => ["mkdir", folder]),
      ["mkdir", "work/other"],
      ["link", "home", "disks/h0"],
      ["link", link, "shop"],
      ["link", secretLink, "diary"],
      ["track", folders[0], folders[1]],
      ["type", typedIn],
      ["type", secretIn],
      ["upload"],
      ["link", link, "blog"],
      ["type", typedIn],
      ["upload"],
      ["link", "home", "disks/h9"],
      ["upgrade"],
      ["scan"],
      ["upload"],
      ["scan"],
      ["upload"],
      ["track", "work/other"],
      ["upload"],
    ],
  })),
  // The release before found the path leading nowhere, or a private folder there, and kept no record of it; a link
  // made there since leads to a tracked folder.
  ...[
    {
      what: "through a link that the release before found leading nowhere",
      before: [
        ["link", "links/a", "../work/secret"],
        ["type", "links/a"],
        ["link", "links/a", "nowhere-1"],
      ],
    },
    {
      what: "in a folder that then moved, where a link to a tracked folder was made",
      before: [
        ["mkdir", "links/a"],
        ["type", "links/a"],
      ],
      after: [["rename", "links/a", "a-2"]],
    },
  ].map(({ what, before, after = [] }) => ({
    name: `a private prompt typed ${what} stays back`,
    steps: [
      ["mkdir", "work/shop"],
      ["mkdir", "work/secret"],
      ["mkdir", "links"],
      ["track", "work/shop"],
      ...before,
      ["upload"],
      ...after,
      ["upgrade"],
      ["link", "links/a", "../work/shop"],
      ["type", "links/a", { again: true }],
      ["upload"],
    ],
  })),
  {
    name: "what was typed through a link inside a home whose link was made again keeps its folder, or stays back",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["track", "disks/h0/shop", "disks/h0/notes"],
      ["type", "home/cur"],
      ["type", "home/notes"],
      ["upload"],
      ["exclude", 0],
      ["move", "home/notes", "notes-m3"],
      ["link", "home", "disks/h0"],
      ["type", "home/cur", { again: true }],
      ["link", "home/cur", "notes-m3"],
      ["upgrade"],
      ["upload"],
    ],
  },
  {
    name: "a private prompt typed through a link inside a home whose link was made again stays back when the link is pointed at a tracked folder",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["track", "disks/h0/notes"],
      ["type", "home/cur"],
      ["upload"],
      ["link", "home", "disks/h0"],
      ["type", "home/cur", { again: true }],
      ["link", "home/cur", "notes"],
      ["upgrade"],
      ["upload"],
    ],
  },
  {
    name: "a prompt that the previous release saw typed through a home whose link was made again since goes out once its folder is tracked",
    steps: [
      ["mkdir", "work/shop"],
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "notes"],
      ["track", "work/shop"],
      ["type", "home/cur"],
      ["scan"],
      ["link", "home", "disks/h0"],
      ["upgrade"],
      ["track", "disks/h0/notes"],
      ["upload"],
    ],
  },
  {
    name: "a prompt typed in a tracked folder that then moved, with a link left in its place, goes out once",
    steps: [
      ["mkdir", "disks/d0/shop"],
      ["link", "home", "disks/d0"],
      ["link", "disks/d0/cur", "shop"],
      ["track", "disks/d0/shop"],
      ["type", "home/cur"],
      ["upload"],
      ["type", "home/cur", { again: true }],
      ["move", "disks/d0/shop", "shop-2"],
      ["upgrade"],
      ["scan"],
      ["upload"],
      ["scan"],
      ["upload"],
    ],
  },
  ...["before", "and was scanned before", "after"].map((when) => {
    const moveHome = [
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["track", "disks/h1/shop"],
    ];
    const around = {
      before: [...moveHome, ["upgrade"]],
      "and was scanned before": [...moveHome, ["upload"], ["upgrade"]],
      after: [["upgrade"], ...moveHome],
    };
    return {
      name: `a prompt typed through a home that moved ${when} it, in a folder tracked since, is sent or held back`,
      steps: [
        ["mkdir", "disks/h0/shop"],
        ["mkdir", "disks/h0/diary"],
        ["link", "home", "disks/h0"],
        ["track", "disks/h0/shop"],
        ["type", "home/diary"],
        ["upload"],
        ...around[when],
        ["track", "home/diary"],
        ["upload"],
      ],
    };
  }),
  {
    name: "a prompt in a folder that is tracked only by the path that a moved home left behind stays back",
    steps: [
      ["mkdir", "disks/h0/blog"],
      ["mkdir", "work/secret"],
      ["link", "home", "disks/h0"],
      ["track", "work/secret"],
      ["type", "home/blog"],
      ["upload"],
      ["track", "disks/h0/blog"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["upgrade"],
      ["upload"],
    ],
  },
  // The previous release uploaded what was typed through `home/cur` under shop, or kept it back where shop isn't
  // tracked; then the links are made again, and every file read again.
  ...[
    ["a prompt that the previous release uploaded", "goes out once", ["home/shop", "disks/h0/notes"]],
    ["a private prompt that the previous release kept back", "stays back", []],
  ].map(([what, how, tracked]) => ({
    name: `${what} through links that are made again ${how}`,
    steps: [
      ["mkdir", "work/blog"],
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/blog"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["track", "work/blog", ...tracked, "disks/h0/blog"],
      ["type", "home/blog"],
      ["type", "home/cur"],
      ["upload"],
      ["upgrade"],
      ["link", "home", "disks/h0"],
      ["link", "home/cur", "blog"],
      ["move", "work/blog", "blog-m4"],
      ["scan"],
      ["upload"],
    ],
  })),
  {
    name: "a private prompt typed through a link inside a home that the previous release found gone stays back when a link to a tracked folder is made there",
    steps: [
      ["mkdir", "disks/h0/blog"],
      ["mkdir", "disks/h0/diary"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "diary"],
      ["track", "work/secret", "disks/h0/shop", "disks/h0/blog", "home/notes"],
      ["type", "home/cur"],
      ["rm", "home/cur"],
      ["upload"],
      ["link", "home/cur", "blog"],
      ["upgrade"],
    ],
  },
  {
    name: "a prompt typed through a link that leads through a home whose link was touched goes out once its folder is tracked",
    steps: [
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["mkdir", "links"],
      ["link", "links/a", "/home/notes"],
      ["track", "work/shop", "home/blog"],
      ["type", "home/notes"],
      ["upload"],
      ["type", "links/a"],
      ["touch", "home", 0],
      ["upload"],
      ["upgrade"],
      ["track", "home/notes"],
    ],
  },
  {
    name: "a prompt that the previous release saw typed through links goes out once its folder is tracked, though the first link is gone since",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["mkdir", "links"],
      ["link", "links/in", "/home"],
      ["track", "work/notes", "disks/h0/blog"],
      ["type", "links/in/cur"],
      ["upload"],
      ["upgrade"],
      ["track", "home/shop"],
      ["rm", "links/in"],
    ],
  },
  {
    name: "a prompt typed through a link made again, to a tracked folder that then moved, goes out",
    steps: [
      ["mkdir", "work/notes"],
      ["mkdir", "work/blog"],
      ["mkdir", "links"],
      ["link", "links/r", "../work/blog"],
      ["track", "work/notes", "disks/h0/shop"],
      ["type", "links/r"],
      ["upload"],
      ["link", "links/r", "../work/notes"],
      ["move", "work/notes", "notes-m2"],
      ["type", "links/r"],
      ["move", "work/notes-m2", "notes-m2-m4"],
      ["upload"],
      ["upgrade"],
    ],
  },
  {
    name: "a prompt that the previous release stored twice, under the folder it was typed in and the one a link was pointed at, goes out once",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/blog"],
      ["link", "home", "disks/h0"],
      ["track", "home/shop", "home/blog"],
      ["link", "home/cur", "shop"],
      ["type", "home/cur"],
      ["scan"],
      ["link", "home/cur", "blog"],
      ["upload"],
      ["move", "home/shop", "shop-m3"],
      ["scan"],
      ["upgrade"],
    ],
  },
  // What the previous release can't hand on: a way through a link that it kept no record of, made again before the
  // first scan, and a line that it read past and held back.
  {
    name: "a prompt typed through a link whose way leads through a home made again before the first scan may stay back",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/blog"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["mkdir", "links"],
      ["link", "links/in", "/home"],
      ["track", "home/shop"],
      ["type", "home/cur"],
      ["type", "links/in/blog"],
      ["upload"],
      ["upgrade"],
      ["link", "home", "disks/h0"],
      ["track", "home/blog"],
    ],
  },
  {
    name: "a prompt that the previous release read past through a home whose link it took a new time of for a making is its loss",
    steps: [
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["track", "disks/h0/notes"],
      ["type", "home/notes"],
      ["link", "home/cur", "notes"],
      ["upload"],
      ["type", "home/cur", { again: true }],
      ["touch", "home", 0],
      ["upload"],
      ["upgrade"],
    ],
  },
  {
    name: "a prompt typed in a folder that moved after the previous release's scan, behind a link that it took a new time of for a making, may stay back",
    steps: [
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["mkdir", "links"],
      ["link", "links/in", "/home"],
      ["track", "work/shop", "work/notes", "home/shop", "home/blog"],
      ["type", "links/in/notes", { again: false }],
      ["upload"],
      ["touch", "links/in", 2],
      ["upload"],
      ["move", "home/notes", "notes-m1"],
      ["scan"],
      ["upgrade"],
      ["track", "disks/h0/notes-m1"],
    ],
  },
  {
    name: "a private prompt typed through a link that the previous release found leading nowhere stays back when the link is pointed at a tracked folder after the home moved",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/diary"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["track", "disks/h0/diary"],
      ["type", "home/cur"],
      ["link", "home/cur", "nowhere-1"],
      ["upload"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["track", "disks/h1/diary"],
      ["upgrade"],
      ["link", "home/cur", "diary"],
    ],
  },
  {
    name: "an archive lived in with links, an exclusion, a keyword and a withdrawal is neither sent again nor leaks",
    steps: [
      ...["shop", "notes", "secret"].map((name) => ["mkdir", `work/${name}`]),
      ...["shop", "blog", "diary"].map((name) => ["mkdir", `disks/h0/${name}`]),
      ["mkdir", "links"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["link", "links/r", "../work/notes"],
      ["track", "work/shop", "work/notes", "disks/h0/shop", "home/blog"],
      ["type", "work/shop"],
      ["type", "home/cur"],
      ["type", "links/r"],
      ["type", "work/secret"],
      ["type", "home/diary"],
      ["upload"],
      ["type", "work/shop", { again: true, word: "机密" }],
      ["keyword", "机密"],
      ["type", "links/r", { again: true }],
      ["scan"],
      ["exclude", 6],
      ["link", "disks/h0/cur", "blog"],
      ["type", "home/cur"],
      ["scan"],
      ["type", "home/cur", { again: true }],
      ["upload"],
      ["withdraw", 0],
      ["move", "work/notes", "notes-m1"],
      ["type", "links/r"],
      ["type", "work/shop", { again: true }],
      ["upload"],
      ["link", "home/cur", "diary"],
      ["type", "home/cur"],
      ["type", "work/notes", { again: true }],
      ["scan"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["track", "disks/h1/shop", "disks/h1/blog"],
      ["scan"],
      ["upgrade"],
      ["scan"],
      ["upload"],
      ["type", "home/blog"],
      ["type", "links/r", { again: true }],
      ["upload"],
      ["mkdir", "work/other"],
      ["track", "work/other"],
      ["upload"],
    ],
  },
];

for (const { name, steps } of SEQUENCES) {
  test(`after an upgrade, ${name}`, async (t) => {
    const world = await LinkWorld.start(t, { previous: true });
    await runAll(world, steps, "a fixed sequence", `upgrade-${name}`);
    assert.deepEqual(world.currentFaults, [], world.report("a fixed sequence"));
  });
}

/** A walk of links that begins on the previous release and switches to this build at a step that the seed picks. */
async function upgradeWalk(t, seed, replay) {
  const world = await LinkWorld.start(t, { previous: true });
  const upgradeAt = (walk) => Math.floor(mulberry32(~seed)() * walk.length);
  await runAll(
    world,
    walkSteps(world, seed, (done, walk) => (done === upgradeAt(walk) ? [["upgrade"]] : [])),
    replay,
    `upgrade-seed-${seed}`,
  );
  return world;
}

const summary = Boolean(process.env.COPPERLEAF_LINK_SUMMARY);
const faulty = [];

for (const seed of seedsAsked(process.env.COPPERLEAF_UPGRADE_SEEDS)) {
  test(`a random walk of links across an upgrade, seed ${seed}`, async (t) => {
    const replay = `seed ${seed} (COPPERLEAF_UPGRADE_SEEDS=${seed} replays it)`;
    const world = await upgradeWalk(t, seed, replay);
    if (summary) {
      const counts = world.counts();
      const line = Object.entries(counts).map(([kind, count]) => `${kind} ${count}`);
      const before = world.faults.length - world.currentFaults.length;
      const upgrade = world.steps.findIndex(([op]) => op === "upgrade") + 1;
      t.diagnostic(
        `seed ${seed}: ${line.join(", ")}; ${before} faults of the previous release; upgrade at step ${upgrade} of ` +
          `${world.steps.length}, ${world.prompts.length} prompts`,
      );
      if (FAULTS.some((kind) => counts[kind] > 0)) faulty.push({ seed, report: world.report(replay) });
    } else {
      assert.deepEqual(world.currentFaults, [], world.report(replay));
    }
  });
}

if (summary) {
  test("no upgrade walk that was counted found a fault of this build", () => {
    const seeds = faulty.map(({ seed }) => seed);
    assert.deepEqual(seeds, [], faulty.map(({ report }) => report).join("\n\n"));
  });
}
