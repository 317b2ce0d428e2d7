import assert from "node:assert/strict";
import { test } from "node:test";
import { runAll, seedsAsked, walkSteps } from "./link-runs.js";
import { homeAt } from "./link-walks.js";
import { FAULTS, LinkWorld } from "./link-world.js";

// What people do with links, judged against where each prompt was really typed: a table of sequences that went
// wrong once, and seeded random walks. COPPERLEAF_LINK_SEEDS runs more walks: seeds and ranges such as "17" or
// "3,40-45", or "+100" for that many after the fixed ones. COPPERLEAF_LINK_SUMMARY=1 prints a line of counts for each
// walk instead of failing it, and fails once at the end if any walk found a fault. COPPERLEAF_LINK_RECEIVED=DIR writes
// what the server received in each test, in order, to DIR/<test>.json, to hold two builds side by side.

const SEQUENCES = [
  {
    name: "a prompt typed through a link into a folder that moved with its home stays back when the folder is removed",
    steps: [
      ["mkdir", "disks/h0/blog"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "blog"],
      ["track", "disks/h0/blog"],
      ["type", "home/cur"],
      ["upload"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["type", "home/cur"],
      ["scan"],
      ["rm", "disks/h1/blog"],
      ["upload"],
    ],
  },
  {
    name: "a private prompt typed below a link stays back when the first scan finds nothing where that link now leads",
    steps: [
      ["mkdir", "shop"],
      ["mkdir", "disks/h9/shop"],
      ["link", "cur", "disks/h9"],
      ["track", "shop"],
      ["type", "cur/shop"],
      ["rm", "shop"],
      ["link", "cur", "."],
      ["upload"],
    ],
  },
  {
    name: "a prompt in a tracked folder that moved goes out under its path when the folder is removed and made again",
    steps: [
      ["mkdir", "work/shop"],
      ["track", "work/shop"],
      ["move", "work/shop", "shop-2"],
      ["type", "work/shop"],
      ["scan"],
      ["rm", "work/shop-2"],
      ["mkdir", "work/shop-2"],
      ["upload"],
    ],
  },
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
  ...[
    ["the link is removed", ["rm", "cur"]],
    ["the link is left dangling", ["link", "cur", "nowhere"]],
    ["its folder is removed", ["rm", "diary"]],
  ].map(([what, gone]) => ({
    name: `a private prompt typed through a link pointed at it after an upload stays back when ${what} before the next`,
    steps: [
      ["mkdir", "shop"],
      ["mkdir", "diary"],
      ["link", "cur", "shop"],
      ["track", "shop"],
      ["type", "cur"],
      ["upload"],
      ["link", "cur", "diary"],
      ["type", "cur"],
      gone,
      ["upload"],
    ],
  })),
  ...[
    ["the link", ["rm", "links/r"]],
    ["its folder", ["rm", "work/secret"]],
  ].map(([what, gone]) => ({
    name: `a private prompt stays back when ${what} was removed before the first scan, and the link then made to a tracked folder`,
    steps: [
      ["mkdir", "work/secret"],
      ["mkdir", "disks/h0/blog"],
      ["mkdir", "links"],
      ["link", "links/r", "../work/secret"],
      ["track", "disks/h0/blog"],
      ["type", "links/r"],
      gone,
      ["upload"],
      ["link", "links/r", "../disks/h0/blog"],
      ["upload"],
    ],
  })),
  {
    name: "a private prompt stays back when the link that it was typed through, made where a scan found a tracked folder, was removed before the next",
    steps: [
      ["mkdir", "work/shop"],
      ["mkdir", "work/secret"],
      ["track", "work/shop"],
      ["type", "work/shop"],
      ["upload"],
      ["rename", "work/shop", "shop-x"],
      ["link", "work/shop", "secret"],
      ["type", "work/shop"],
      ["rm", "work/shop"],
      ["upload"],
    ],
  },
  {
    name: "a private prompt stays back when the folder that a link's inner link led to was removed before the first scan",
    steps: [
      ...homeAt("h0", "diary"),
      ["mkdir", "links"],
      ["link", "links/n", "../home/cur"],
      ["track", "disks/h0/blog"],
      ["type", "links/n"],
      ["rm", "disks/h0/diary"],
      ["upload"],
      ["link", "links/n", "../disks/h0/blog"],
      ["upload"],
    ],
  },
  // A project renamed, with a new folder at its old path, as `mv app app-old && git clone … app` leaves it: both are
  // tracked, and what was typed in the old one goes out once, under its own path.
  ...[
    ["renamed", [["rename", "work/blog", "blog-v1"]]],
    [
      "moved with a link left, which is then removed",
      [
        ["move", "work/blog", "blog-v1"],
        ["rm", "work/blog"],
      ],
    ],
    [
      "moved with a link left, which a scan sees before it is removed",
      [["move", "work/blog", "blog-v1"], ["scan"], ["rm", "work/blog"]],
    ],
  ].flatMap(([how, away]) =>
    ["scan", "upload"].map((first) => ({
      name: `a project ${how}, with a new folder at its old path, sends each prompt once after a ${first}`,
      steps: [
        ["mkdir", "work/blog"],
        ["track", "work/blog"],
        ["type", "work/blog"],
        ["type", "work/blog", { again: true }],
        [first],
        ...away,
        ["mkdir", "work/blog"],
        ["track", "work/blog-v1"], // the old path is tracked already, and leads to the new folder
        ["type", "work/blog"],
        ["scan"],
        ["upload"],
      ],
    })),
  ),
  // A folder that a scan once missed, or found another in, then moved with a link left before the next scan: what was
  // typed in it just before goes out.
  ...[
    ["was removed, with an upload between, and made again", [["rm", "work/blog"], ["upload"], ["mkdir", "work/blog"]]],
    [
      "was removed and made again with no scan between",
      [
        ["rm", "work/blog"],
        ["mkdir", "work/blog"],
      ],
    ],
    [
      "was renamed, with an upload between, and renamed back",
      [["rename", "work/blog", "blog-away"], ["upload"], ["rename", "work/blog-away", "blog"]],
    ],
  ].map(([what, missed]) => ({
    name: `a prompt typed in a folder that ${what} goes out when the folder then moves with a link left`,
    steps: [
      ["mkdir", "work/blog"],
      ["track", "work/blog"],
      ["type", "work/blog"],
      ["upload"],
      ...missed,
      ["upload"],
      ["type", "work/blog"],
      ["move", "work/blog", "blog-m1"],
      ["upload"],
    ],
  })),
  {
    name: "a prompt typed in a folder made where a link was goes out when the folder then moves with a link left",
    steps: [
      ["mkdir", "work/shop"],
      ["link", "work/cur", "shop"],
      ["track", "work/shop"],
      ["type", "work/cur"],
      ["upload"],
      ["rm", "work/cur"],
      ["mkdir", "work/cur"],
      ["track", "work/cur"],
      ["scan"],
      ["type", "work/cur"],
      ["move", "work/cur", "cur-m1"],
      ["upload"],
    ],
  },
  {
    name: "a prompt typed in a folder that was removed and made again as its home moved stays back when the new one moves with a link left",
    steps: [
      ["mkdir", "disks/h1/shop"],
      ["mkdir", "work/notes"],
      ["link", "home", "disks/h1"],
      ["track", "work/notes"],
      ["type", "home/shop"],
      ["scan"],
      ["rename", "disks/h1", "h2"],
      ["link", "home", "disks/h2"],
      ["rm", "home/shop"],
      ["mkdir", "home/shop"],
      ["scan"],
      ["track", "home/shop"],
      ["move", "home/shop", "shop-m2"],
    ],
  },
  // The record of a link inside a home that moved, found gone and then made again, moves with the home.
  ...[
    ["that it led to at the first scan", []],
    ["that it was pointed at before the first scan", [["link", "home/cur", "notes"]]],
  ].map(([what, before]) => ({
    name: `a prompt typed through a link inside a moved home, removed and made again, goes out under its folder, not the one ${what}`,
    steps: [
      ["mkdir", "disks/h0/blog"],
      ["mkdir", "disks/h0/notes"],
      ["mkdir", "disks/h0/diary"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "blog"],
      ["mkdir", "links"],
      ["link", "links/in", "/home"],
      ["track", "disks/h0/notes", "disks/h0/diary"],
      ["type", "links/in/cur"],
      ...before,
      ["scan"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["track", "disks/h1/notes", "disks/h1/diary"],
      ["rm", "home/cur"],
      ["upload"],
      ["link", "home/cur", "diary"],
      ["type", "links/in/cur", { again: true }],
    ],
  })),
  // A link whose folder was removed, and another made at its path since the last scan: the new folder may have been made
  // elsewhere and moved there, so what was typed through the link since that scan is held back.
  ...[
    ["with no scan between", []],
    ["with an upload between", [["upload"]]],
  ].map(([how, between]) => ({
    name: `a prompt typed through a link into a folder made again where its folder was, ${how}, stays back`,
    steps: [
      ["mkdir", "work/shop"],
      ["mkdir", "links"],
      ["link", "links/r", "../work/shop"],
      ["track", "work/shop"],
      ["move", "work/shop", "shop-m1"],
      ["scan"],
      ["rm", "work/shop-m1"],
      ...between,
      ["mkdir", "work/shop-m1"],
      ["type", "links/r"],
    ],
  })),
  {
    name: "a prompt typed through a link into a folder that moved unseen, with another made at its path, goes out where the folder is found",
    steps: [
      ["mkdir", "disks/h0/diary"],
      ["mkdir", "work/notes"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "diary"],
      ["track", "work/notes"],
      ["type", "home/cur"],
      ["upload"],
      ["move", "home/diary", "diary-m2"],
      ["rm", "home/diary"],
      ["mkdir", "home/diary"],
      ["track", "home/diary-m2"],
    ],
  },
  // What the program can't follow, kept under the path that it was typed at or held back, as the rules for what is
  // gone and for a first scan say.
  ...[
    ["no scan saw it", []],
    ["a scan had seen it", [["scan"]]],
  ].map(([what, seen]) => ({
    name: `a prompt typed in a tracked folder that moved with a link left, which was removed before a scan saw it, goes out under its path, where ${what} there`,
    steps: [
      ["mkdir", "work/blog"],
      ["track", "work/blog"],
      ["type", "work/blog"],
      ...seen,
      ["move", "work/blog", "blog-m2"],
      ["rm", "work/blog"],
    ],
  })),
  ...[
    ["the link", "work/notes"],
    ["the folder", "work/notes-m1"],
  ].map(([what, removed]) => ({
    name: `a prompt typed through the link that a move left may go out under the link's path when ${what} is removed before the first scan`,
    steps: [
      ["mkdir", "work/notes"],
      ["track", "work/notes"],
      ["move", "work/notes", "notes-m1"],
      ["type", "work/notes"],
      ["rm", removed],
    ],
  })),
  {
    name: "a prompt typed in a folder that was removed, where a folder made again then moved with a link left before any scan, goes where the link leads",
    steps: [
      ["mkdir", "work/secret"],
      ["track", "work/secret"],
      ["type", "work/secret"],
      ["rm", "work/secret"],
      ["mkdir", "work/secret"],
      ["move", "work/secret", "secret-m1"],
    ],
  },
  {
    name: "a prompt typed through a link that no scan had seen, and that is pointed at a folder made again since, goes there or stays back",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/blog"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "shop"],
      ["track", "home/shop", "home/blog"],
      ["scan"],
      ["type", "home/cur"],
      ["rm", "home/blog"],
      ["mkdir", "home/blog"],
      ["link", "home/cur", "blog"],
    ],
  },
  {
    name: "a prompt typed through a link whose folder was made again and moved behind a link since the last scan stays back",
    steps: [
      ["mkdir", "work/secret"],
      ["track", "work/secret"],
      ["move", "work/secret", "secret-m1"],
      ["scan"],
      ["rm", "work/secret-m1"],
      ["mkdir", "work/secret-m1"],
      ["type", "work/secret"],
      ["move", "work/secret-m1", "secret-m1-m3"],
    ],
  },
  {
    name: "a prompt typed through a link that no scan had seen, into a folder made again where a scan saw one and moved behind a link since, stays back",
    steps: [
      ["mkdir", "disks/h0/blog"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "blog"],
      ["track", "disks/h0/blog"],
      ["upload"],
      ["rm", "home/blog"],
      ["mkdir", "home/blog"],
      ["type", "home/cur"],
      ["move", "home/blog", "blog-m4"],
    ],
  },
  {
    name: "a prompt typed in a tracked folder that moved where a link then led, with the link left by the move removed before any scan, goes out under its path",
    steps: [
      ["mkdir", "work/blog"],
      ["mkdir", "disks/h0/diary"],
      ["link", "home", "disks/h0"],
      ["mkdir", "links"],
      ["link", "links/a", "/home/diary"],
      ["track", "work/secret", "work/blog", "disks/h0/blog", "home/notes", "disks/h0/diary"],
      ["type", "work/blog", { again: false }],
      ["type", "links/a", { again: true }],
      ["move", "work/blog", "blog-m2"],
      ["link", "links/a", "/work/blog-m2"],
      ["rm", "work/blog"],
    ],
  },
  {
    name: "a prompt typed in a folder that was made again and moved behind a link since the last scan stays back",
    steps: [
      ["mkdir", "disks/h0/notes"],
      ["mkdir", "disks/h0/diary"],
      ["link", "home", "disks/h0"],
      ["link", "disks/h0/cur", "notes"],
      ["track", "work/shop", "work/secret", "disks/h0/notes", "disks/h0/diary"],
      ["type", "home/cur", { again: true, word: "机密" }],
      ["scan"],
      ["rm", "home/diary"],
      ["mkdir", "home/diary"],
      ["type", "home/diary", { again: true, word: "机密" }],
      ["move", "home/diary", "diary-m1"],
    ],
  },
  {
    name: "a prompt typed in a folder that no scan saw, removed and made again, may go with the folder found at its path",
    steps: [
      ["mkdir", "disks/h0/shop"],
      ["mkdir", "disks/h0/diary"],
      ["link", "home", "disks/h0"],
      ["mkdir", "links"],
      ["link", "links/in", "/home"],
      ["track", "work/notes", "work/secret", "work/blog", "home/blog", "disks/h0/notes"],
      ["type", "links/in/shop", { again: true }],
      ["upload"],
      ["type", "links/in/diary", { again: true }],
      ["rm", "home/diary"],
      ["mkdir", "home/diary"],
      ["scan"],
      ["track", "home/diary"],
      ["rename", "disks/h0", "h1"],
      ["track", "disks/h1/blog", "disks/h1/notes", "disks/h1/shop-m1", "disks/h1/diary"],
    ],
  },
  {
    name: "a private prompt typed through a link stays back when a folder made elsewhere since the last scan is renamed to the link's target",
    steps: [
      ["mkdir", "p/A"],
      ["mkdir", "q"],
      ["track", "q"],
      ["link", "L", "/p/A"],
      ["type", "L"],
      ["upload"],
      ["mkdir", "p/B"],
      ["type", "L", { again: true }],
      ["rm", "p/A"],
      ["rename", "p/B", "A"],
      ["rm", "q"],
      ["link", "q", "/p/A"],
    ],
  },
  {
    name: "a private prompt typed in a folder made at a place that a scan saw another folder at, which moved away, stays back when a link to a third is made there",
    steps: [
      ["track", "t"],
      ["mkdir", "F1"],
      ["link", "P", "/F1"],
      ["rm", "P"],
      ["mkdir", "P"],
      ["type", "P", { again: true }],
      ["upload"],
      ["rename", "P", "P2"],
      ["mkdir", "P"],
      ["type", "P", { again: true }],
      ["rm", "P"],
      ["link", "P", "/F1"],
      ["track", "P2"],
    ],
  },
  {
    name: "a prompt typed through a link first seen, into a folder made again where a scan saw one while its home moved twice, goes out",
    steps: [
      ["mkdir", "disks/h0/notes"],
      ["link", "disks/h0/cur", "notes"],
      ["track", "home/blog", "disks/h0/notes"],
      ["upload"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
      ["rm", "home/notes"],
      ["mkdir", "home/notes"],
      ["scan"],
      ["rename", "disks/h1", "h2"],
      ["link", "home", "disks/h2"],
      ["track", "disks/h2/blog-m2", "disks/h2/notes"],
      ["type", "home/cur", { again: false }],
    ],
  },
  {
    name: "a prompt typed in a tracked folder goes out under the path it was typed at when the disk that holds it is renamed and the link to it made again",
    steps: [
      ["mkdir", "disks/h0/notes"],
      ["link", "home", "disks/h0"],
      ["mkdir", "links"],
      ["link", "links/a", "/home/notes"],
      ["track", "work/blog", "home/notes"],
      ["type", "links/a", { again: false }],
      ["scan"],
      ["rename", "disks/h0", "h1"],
      ["link", "home", "disks/h1"],
    ],
  },
  {
    name: "a prompt typed in a folder that moved twice before any scan, and whose first link was removed, may stay back",
    steps: [
      ["mkdir", "work/shop"],
      ["type", "work/shop"],
      ["move", "work/shop", "shop-m2"],
      ["move", "work/shop-m2", "shop-m2-m3"],
      ["rm", "work/shop-m2"],
      ["track", "work/shop-m2-m3"],
    ],
  },
];

for (const { name, steps } of SEQUENCES) {
  test(name, async (t) => {
    const world = await LinkWorld.start(t);
    await runAll(world, steps, "a fixed sequence", name);
    assert.deepEqual(world.faults, [], world.report("a fixed sequence"));
  });
}

async function walk(t, seed) {
  const world = await LinkWorld.start(t);
  await runAll(
    world,
    walkSteps(world, seed),
    `seed ${seed} (COPPERLEAF_LINK_SEEDS=${seed} replays it)`,
    `seed-${seed}`,
  );
  return world;
}

const SEEDS_IN_CI = [1, 22, 23, 44, 48, 80, 81, 141, 230, 238, 309, 435, 459, 527, 529, 561, 614, 650];

const summary = Boolean(process.env.COPPERLEAF_LINK_SUMMARY);
const seeds = [...new Set([...SEEDS_IN_CI, ...seedsAsked(process.env.COPPERLEAF_LINK_SEEDS, SEEDS_IN_CI)])];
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
