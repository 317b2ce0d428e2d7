// Running the steps of links on a LinkWorld: a fixed list or a seed's walk, and the seeds that a test is asked for.

import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { Walk } from "./link-walks.js";

/**
 * Runs the steps and settles the world. A step that fails says, with the report, which `replay` it was part of.
 * COPPERLEAF_LINK_RECEIVED=DIR writes what the server received, in order, to DIR/<name>.json, to hold two builds side
 * by side.
 */
export async function runAll(world, steps, replay, name) {
  try {
    for (const step of steps) await world.run(step);
    await world.settle();
  } catch (error) {
    error.message += `\n${world.report(replay)}`;
    throw error;
  }
  const folder = process.env.COPPERLEAF_LINK_RECEIVED;
  if (folder && name) {
    mkdirSync(folder, { recursive: true });
    const file = path.join(folder, `${name.replace(/[^\p{L}\p{N}]+/gu, "-")}.json`);
    writeFileSync(file, `${JSON.stringify(await world.received(), null, 1)}\n`);
  }
}

/**
 * The steps of a seed's walk, each chosen once the one before it has run. `before(done, walk)` may give steps to run
 * after `done` of the walk's own.
 */
export function* walkSteps(world, seed, before = () => []) {
  const walk = new Walk(seed);
  yield* walk.layout();
  for (let done = 0; done < walk.length || walk.busy; done++) {
    yield* before(done, walk);
    yield walk.next(world);
  }
}

/**
 * The seeds that a variable such as COPPERLEAF_LINK_SEEDS asks for: seeds and ranges such as "17" or "3,40-45", or
 * "+100" for that many after the largest of `fixed`.
 */
export function seedsAsked(text, fixed = []) {
  if (!text) return [];
  if (text.startsWith("+")) {
    const after = Math.max(0, ...fixed);
    return Array.from({ length: Number(text.slice(1)) }, (_, index) => after + 1 + index);
  }
  return text.split(",").flatMap((part) => {
    const [first, last = first] = part.split("-").map(Number);
    return Array.from({ length: last - first + 1 }, (_, index) => first + index);
  });
}
