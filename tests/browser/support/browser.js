import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, describe } from "node:test";
import { chromium } from "playwright-core";

let browser;

function findChromium() {
  const found = process.env.PATH.split(path.delimiter)
    .map((folder) => path.join(folder, "chromium"))
    .find(existsSync);
  assert(found, "chromium is not on PATH; scripts/setup installs it");
  return found;
}

/** A suite whose tests share one browser. */
export function describeInBrowser(name, defineTests) {
  describe(name, () => {
    before(async () => {
      // The page loads from disk, and the browser's own services have no business on the network either.
      browser = await chromium.launch({
        executablePath: findChromium(),
        // A busy machine may take its time, and a test waits for what it needs however long that is.
        timeout: 0,
        args: ["--disable-gpu", "--host-resolver-rules=MAP * ~NOTFOUND"],
      });
    });
    after(() => browser?.close());
    defineTests();
  });
}

/** A tab of its own for the test `t`, which fails if the console gets an error, a policy violation being one. */
export async function newPage(t) {
  const page = await browser.newPage({
    viewport: { width: 1280, height: 840 },
    timezoneId: "Asia/Shanghai",
    reducedMotion: "reduce",
    permissions: ["clipboard-read", "clipboard-write"],
  });
  page.setDefaultTimeout(0);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.stack));
  page.on("console", (entry) => entry.type() === "error" && errors.push(entry.text()));
  t.after(async () => {
    await page.close();
    assert.deepEqual(errors, []);
  });
  return page;
}
