import assert from "node:assert/strict";
import {
  lchownSync,
  linkSync,
  lutimesSync,
  mkdirSync,
  mkdtempSync,
  realpathSync,
  renameSync,
  rmSync,
  symlinkSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { allHistory, writeSession } from "../support/js/codex-home.js";
import { CommandDriver } from "../support/js/command-driver.js";
import { StandInServer } from "../support/js/stand-in-server.js";
import { passAMillisecond, passTheFilesClock } from "../support/js/waiting.js";

const MINUTE = 60_000;

/** Folders of a user who works through a link, the back end, and a server to upload to. */
async function start(t, folders) {
  const root = realpathSync(mkdtempSync(path.join(tmpdir(), "copperleaf-links-")));
  const at = Object.fromEntries(folders.map((name) => [name, path.join(root, name)]));
  for (const name of folders) mkdirSync(at[name], { recursive: true });
  const codexHome = path.join(root, "codex");
  mkdirSync(codexHome);
  const server = await StandInServer.start();
  const machine = {
    at,
    link: path.join(root, "cur"),
    server,
    launch() {
      machine.driver = new CommandDriver({ dataDir: path.join(root, "data"), args: ["--token", server.token] });
      return machine.driver;
    },
    /** The link's time says when it was last pointed elsewhere. */
    pointLinkAt(name, minutesAgo) {
      rmSync(machine.link, { force: true });
      symlinkSync(at[name], machine.link);
      const changed = new Date(Date.now() - minutesAgo * MINUTE);
      lutimesSync(machine.link, changed, changed);
    },
    type(id, prompts, { cwd = machine.link, minutesAgo } = {}) {
      writeSession(codexHome, { id, cwd, prompts, minutesAgo });
    },
    async listed() {
      const { items } = await machine.driver.invoke("list_prompts", { query: {} });
      return items.map(({ preview, project, status }) => `${preview} ${path.basename(project)} ${status}`).sort();
    },
    async uploaded() {
      return (await server.order("prompts")).map(({ content, project }) => `${content} ${path.basename(project)}`);
    },
  };
  machine.launch();
  t.after(async () => {
    await Promise.all([machine.driver.stop(), server.stop()]);
    rmSync(root, { recursive: true });
  });
  await machine.driver.configure({ codex_home: codexHome, server_url: server.http, collector_token: server.token });
  return machine;
}

const WEEK = 7 * 24 * 60;

/**
 * What a user may have done since typing in `shop` a week ago, each leaving a link that is newer than those prompts
 * and older than one typed since. `change` returns the link.
 */
const linkedLater = [
  {
    name: "a project moved, with a link left at its old place",
    folders: ["shop"],
    typedIn: "shop",
    tracked: "shop-new",
    change(root) {
      renameSync(path.join(root, "shop"), path.join(root, "shop-new"));
      symlinkSync("shop-new", path.join(root, "shop"));
      return "shop";
    },
  },
  {
    name: "the whole home moved to another disk, with a link left in its place",
    folders: ["home/dev/shop", "disk"],
    typedIn: "home/dev/shop",
    tracked: "disk/home/dev/shop",
    change(root) {
      renameSync(path.join(root, "home"), path.join(root, "disk/home"));
      symlinkSync(path.join(root, "disk/home"), path.join(root, "home"));
      return "home";
    },
  },
  {
    name: "a link made afresh to the folder that it always led to",
    folders: ["shop"],
    typedIn: "cur",
    tracked: "shop",
    before(root) {
      symlinkSync("shop", path.join(root, "cur"));
      const made = new Date(Date.now() - 2 * WEEK * MINUTE);
      lutimesSync(path.join(root, "cur"), made, made);
    },
    change(root) {
      rmSync(path.join(root, "cur"));
      symlinkSync("shop", path.join(root, "cur"));
      return "cur";
    },
  },
];

for (const { name, folders, typedIn, tracked, before, change } of linkedLater) {
  test(`a first scan after ${name} keeps what was typed before`, async (t) => {
    const machine = await start(t, folders);
    const root = path.dirname(machine.link);
    before?.(root);
    machine.type("s1", ["一周前写的", "也是一周前写的"], { cwd: path.join(root, typedIn), minutesAgo: WEEK });
    const made = new Date(Date.now() - 10 * MINUTE);
    lutimesSync(path.join(root, change(root)), made, made);
    machine.type("s2", ["今天写的"], { cwd: path.join(root, typedIn) });
    await machine.driver.configure({ projects: [allHistory(path.join(root, tracked))] });

    const { added, warnings } = await machine.driver.invoke("scan_prompts");
    assert.deepEqual({ added, warnings }, { added: 3, warnings: [] });
    await machine.driver.invoke("upload_now");
    const folder = path.basename(tracked);
    assert.deepEqual(
      await machine.uploaded(),
      ["也是一周前写的", "一周前写的", "今天写的"].map((text) => `${text} ${folder}`),
    );
  });
}

test("a link pointed at a tracked folder uploads nothing that was typed where it led before", async (t) => {
  const machine = await start(t, ["private", "shop"]);
  await machine.driver.configure({ projects: [allHistory(machine.at.shop)] });
  machine.pointLinkAt("private", 120);
  machine.type("s1", ["在私人目录里写的"], { minutesAgo: 90 });
  await machine.driver.invoke("scan_prompts");

  machine.pointLinkAt("shop", 0);
  machine.type("s2", ["在店铺目录里写的"], { minutesAgo: 0 });
  await machine.driver.stop();
  await machine.launch().invoke("upload_now");
  assert.deepEqual(await machine.uploaded(), ["在店铺目录里写的 shop"]);
});

test("a link restored with a time older than the scan that saw it lead elsewhere is dated by its restoring", async (t) => {
  const machine = await start(t, ["private", "shop"]);
  await machine.driver.configure({ projects: [allHistory(machine.at.shop)] });
  machine.pointLinkAt("private", 120);
  machine.type("s1", ["在私人目录里写的"], { minutesAgo: 90 });
  await machine.driver.invoke("scan_prompts");
  passAMillisecond();
  machine.type("s2", ["扫描之后在私人目录里写的"], { minutesAgo: 0 });

  passTheFilesClock(path.dirname(machine.link));
  machine.pointLinkAt("shop", 100); // as a backup restores it: only the system's time of the change says when
  passAMillisecond();
  machine.type("s3", ["恢复之后在店铺目录里写的"], { minutesAgo: 0 });
  await machine.driver.stop();
  await machine.launch().invoke("upload_now");
  assert.deepEqual(await machine.uploaded(), ["恢复之后在店铺目录里写的 shop"]);
});

/** What the system notes as a change of a link, though the link goes on leading where it led. */
const changedInPlace = [
  {
    name: "its owner is set again, as `chown -R` does",
    change: (link) => lchownSync(link, process.getuid(), process.getgid()),
  },
  { name: "a hard link is made to it, as `cp -al` does", change: (link) => linkSync(link, `${link}.snapshot`) },
  {
    name: "it is renamed and back",
    change(link) {
      renameSync(link, `${link}.moving`);
      renameSync(`${link}.moving`, link);
    },
  },
];

for (const { name, change } of changedInPlace) {
  test(`a link to a tracked folder keeps what was typed since a scan when ${name}`, async (t) => {
    const machine = await start(t, ["shop"]);
    await machine.driver.configure({ projects: [allHistory(machine.at.shop)] });
    machine.pointLinkAt("shop", 120);
    machine.type("s1", ["扫描之前写的"], { minutesAgo: 90 });
    await machine.driver.invoke("scan_prompts");
    passAMillisecond();
    machine.type("s2", ["扫描之后写的"], { minutesAgo: 0 });

    passTheFilesClock(path.dirname(machine.link));
    change(machine.link);
    await machine.driver.invoke("upload_now");
    assert.deepEqual(await machine.uploaded(), ["扫描之前写的 shop", "扫描之后写的 shop"]);
  });
}

test("with both folders tracked, a prompt keeps the folder that it was typed in", async (t) => {
  const machine = await start(t, ["private", "shop"]);
  await machine.driver.configure({ projects: [allHistory(machine.at.private), allHistory(machine.at.shop)] });
  machine.pointLinkAt("private", 120);
  machine.type("s1", ["私"], { minutesAgo: 90 });
  await machine.driver.invoke("scan_prompts");

  for (const name of ["shop", "private", "shop"]) {
    machine.pointLinkAt(name, 0);
    await machine.driver.invoke("scan_prompts");
    assert.deepEqual(await machine.listed(), ["私 private pending"]);
  }
  machine.type("s2", ["店"], { minutesAgo: 0 });
  await machine.driver.invoke("upload_now");
  assert.deepEqual(await machine.listed(), ["店 shop uploaded", "私 private uploaded"]);
});

test("an exclusion of a prompt by the id that it had before its folder moved keeps it back", async (t) => {
  const machine = await start(t, ["project"]);
  const { project } = machine.at;
  await machine.driver.configure({ projects: [allHistory(project)] });
  machine.type("s1", ["私事", "公事"], { cwd: project });
  await machine.driver.invoke("scan_prompts");
  const { items } = await machine.driver.invoke("list_prompts", { query: {} });
  const ids = items.filter(({ preview }) => preview === "私事").map(({ id }) => id);

  renameSync(project, `${project}-moved`);
  symlinkSync(`${project}-moved`, project);
  await machine.driver.invoke("scan_prompts");
  await machine.driver.invoke("set_excluded", { ids, excluded: true });
  await machine.driver.invoke("upload_now");
  assert.deepEqual(await machine.uploaded(), ["公事 project-moved"]);
  assert.deepEqual(await machine.listed(), ["公事 project-moved uploaded", "私事 project-moved excluded"]);
});
