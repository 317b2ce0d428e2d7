import {
  appendFileSync,
  lstatSync,
  lutimesSync,
  mkdirSync,
  mkdtempSync,
  realpathSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { previousReleaseDriver } from "../support/js/build.js";
import { allHistory } from "../support/js/codex-home.js";
import { CommandDriver } from "../support/js/command-driver.js";
import { StandInServer } from "../support/js/stand-in-server.js";
import { passAMillisecond, passTheFilesClock } from "../support/js/waiting.js";
import { UPLOAD_ROUTE } from "./machine.js";

const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;

/** The kinds of fault that the judge tells apart. Give-aways and held-back prompts are counted, but are none. */
export const FAULTS = ["leak", "loss", "duplicate", "misplaced"];

/**
 * A folder or a link of the scratch folder, as the model knows it. Either keeps its identity when it, or a folder
 * above it, is renamed; a link made again is another one, and so is a folder made again where one was removed. A
 * removed folder keeps its identity and the path that it had last.
 */
class Entry {
  static #made = 0;

  constructor(kind, name, parent, target) {
    this.id = ++Entry.#made;
    this.kind = kind;
    this.name = name;
    this.parent = parent;
    this.target = target;
    if (kind === "folder") {
      this.children = new Map();
      this.paths = []; // [{ path, from }], from the sequence number on which it had it
    }
  }

  get removed() {
    return this.lastPath !== undefined;
  }

  get path() {
    if (this.lastPath !== undefined) return this.lastPath;
    return this.parent ? path.posix.join(this.parent.path, this.name) : "";
  }
}

/** Where a link sits: a name in a folder, which keeps its identity when the folder moves. */
const placeOf = (folder, name) => `${folder.id}/${name}`;

/**
 * The folders and links of one scratch folder, on disk and in a model of what each path leads to, and a user who
 * types into Codex there. Paths are written relative to the scratch folder; a link's target that begins with "/" is
 * taken from the scratch folder too. Every event gets a sequence number, so that the model orders typing, the making
 * of links and scans as they happened.
 *
 * A prompt belongs to the folder that its session's path led to when it was typed, and follows that folder wherever
 * it moves. The first scan after it may place it elsewhere, or hold it back, only as the link rule says (see
 * `#place`), and after every upload the judge holds what went out against that: nothing of a folder that isn't
 * tracked, nothing excluded or holding a keyword, nothing twice, and nothing under a path that its folder hasn't had
 * since. A folder that was removed stays tracked where its last path is saved, and a prompt typed in it may go out
 * under that path, even once another folder is made there, or be held back. The settling at the end adds that nothing
 * is missing which the rule lets through.
 */
export class LinkWorld {
  #root = realpathSync(mkdtempSync(path.join(tmpdir(), "copperleaf-link-model-")));
  #codexHome = path.join(this.#root, "codex");
  #top = new Entry("folder", "", null);
  #seq = 0;
  #sessions = []; // [{ id, where, file }]
  #seen = new Map(); // place -> [{ seq, link, leadsTo, gone }]: what each scan found at a link's place
  #removed = []; // the folders removed, each with the path that it had last
  #lastScanOfPrevious; // the sequence numbers of the previous release's last scan, and of this build's first
  #firstScanOfCurrent;
  #behindNewLinks = new Set(); // the folders that the path where it last found them leads to through a newer link
  #untold = new Set(); // the folders that had left the path where the previous release last found them by then
  #untoldPrompts = new Set(); // the prompts on whose way a folder had left the path that the previous release placed it by
  #saved = []; // [{ resolved, folder, seq }]: a tracked project's path as last saved, the folder it was saved for, and when
  #keywords = new Map(); // word -> seq of its saving
  #checkedRequests = 0;

  /** Every prompt typed, by number. */
  prompts = [];
  /**
   * What the judge found: [{ kind, prompt, step, detail, build }], at most one of a kind for a prompt and build. The
   * build is that of the back end that sent it or lost it: "previous" for the release before this one, else "current".
   */
  faults = [];
  build = "current";
  /**
   * How many prompts the first-scan rule gave to another folder than their own, be it sent there or kept back by it,
   * and how many that were typed in a tracked folder the rule held back.
   */
  givenAway = new Set();
  heldBack = new Set();
  /** What the scans warned of, which no rule here judges. */
  warnings = [];
  /** The steps run so far, which replay the walk. */
  steps = [];

  /** `previous` starts on the release before this one, which an `upgrade` step replaces. */
  static async start(t, { previous = false } = {}) {
    const world = new LinkWorld();
    t.after(async () => {
      try {
        await Promise.all([world.driver?.stop(), world.server?.stop()]);
      } finally {
        rmSync(world.#root, { recursive: true, force: true });
      }
    });
    mkdirSync(world.#codexHome);
    world.server = await StandInServer.start();
    if (previous) world.build = "previous";
    world.#launch(previous ? previousReleaseDriver() : undefined);
    await world.driver.configure({
      codex_home: world.#codexHome,
      server_url: world.server.http,
      collector_token: world.server.token,
    });
    return world;
  }

  #launch(program) {
    const dataDir = path.join(this.#root, "data");
    this.driver = new CommandDriver({ dataDir, args: ["--token", this.server.token], program });
  }

  /** The faults of what this build sent or lost: those of the previous release are its own. */
  get currentFaults() {
    return this.faults.filter(({ build }) => build === "current");
  }

  #disk(written) {
    return path.join(this.#root, written);
  }

  /** The folder that `written` leads to now, and the links on the way, in the order the system follows them. */
  resolve(written) {
    const way = [];
    const folder = this.#walk(this.#top, written, way, 0);
    return folder && { folder, way };
  }

  /**
   * Follows `written` from a folder. Each link passed joins `way`, with the folder that its own target led to. Where
   * the way stops, `gone` gets that place, holding nothing, and then, outwards, each link whose own target led there.
   */
  #walk(from, written, way, depth, gone = []) {
    if (depth > 16) return null; // links that lead round in a circle
    let at = written.startsWith("/") ? this.#top : from;
    for (const part of written.split("/")) {
      if (part === "" || part === ".") continue;
      if (part === "..") {
        at = at.parent ?? at;
        continue;
      }
      const place = placeOf(at, part);
      const entry = at.children.get(part);
      if (!entry) {
        gone.push({ place, link: undefined });
        return null;
      }
      if (entry.kind === "folder") {
        at = entry;
        continue;
      }
      const passed = { place, folder: at, name: part, link: entry };
      way.push(passed);
      const next = this.#walk(at, entry.target, way, depth + 1, gone);
      if (!next) {
        gone.push({ place, link: entry });
        return null;
      }
      passed.leadsTo = next;
      at = next;
    }
    return at;
  }

  /** The folder that holds the last name of `written`, and that name, as `rename` or `ln` finds them. */
  #parentOf(written) {
    const parent = this.resolve(path.posix.dirname(written))?.folder;
    if (!parent) throw new Error(`the model finds no folder for ${written}`);
    return { parent, name: path.posix.basename(written) };
  }

  /** The entry at `written` itself, not followed if it is a link. */
  entryAt(written) {
    const { parent, name } = this.#parentOf(written);
    return parent.children.get(name);
  }

  /**
   * The folders that the settings track now: those that their saved paths lead to, and each removed folder whose last
   * path, or the path where a scan last found it, is one of them as text, since the program keeps a removed folder's
   * prompts under its path, and can't follow a move that no scan saw.
   */
  get trackedFolders() {
    const saved = new Set(this.#saved.map(({ resolved }) => resolved));
    return new Set([
      ...this.#saved.map(({ resolved }) => this.resolve(resolved)?.folder).filter(Boolean),
      ...this.#removed.filter(
        (folder) => saved.has(folder.path) || saved.has(folder.foundAt) || folder.trackedWhenRemoved,
      ),
    ]);
  }

  /**
   * Whether `where` is a path that the folder left, which was saved while the folder was there: the program keeps what
   * was typed there under that path where it can't follow the folder, as where it or a folder above it moved, or left
   * a link that was removed before a scan saw it.
   */
  #leftTrackedPath(folder, where) {
    return folder.paths.some(
      (entry, index) =>
        entry.path === where &&
        index < folder.paths.length - 1 &&
        this.#saved.some(({ resolved, seq }) => resolved === where && seq < folder.paths[index + 1].from),
    );
  }

  /** What the settings name by a path that leads nowhere now, as after a home was moved. */
  get staleSaves() {
    return this.#saved.filter(({ resolved }) => !this.resolve(resolved));
  }

  #notePaths(folder) {
    folder.paths.push({ path: folder.path, from: this.#seq });
    for (const child of folder.children.values()) if (child.kind === "folder") this.#notePaths(child);
  }

  /** Runs one step, and judges what the server received if it was an upload. */
  async run(step) {
    this.steps.push(step);
    const [op, ...args] = step;
    passAMillisecond();
    const action = LinkWorld.#actions[op];
    if (!action) throw new Error(`no such step: ${op}`);
    await action.call(this, ...args);
  }

  static #actions = {
    mkdir(written) {
      let at = this.#top;
      for (const name of written.split("/")) {
        let next = at.children.get(name);
        if (!next) {
          next = new Entry("folder", name, at);
          at.children.set(name, next);
          next.paths.push({ path: next.path, from: ++this.#seq });
        }
        at = next.kind === "folder" ? next : this.resolve(next.path).folder;
      }
      mkdirSync(this.#disk(written), { recursive: true });
    },

    /** `ln -sfn target written`: a link made anew, under another name first and then renamed over the old. */
    link(written, target) {
      const { parent, name } = this.#parentOf(written);
      if (parent.children.get(name)?.kind === "folder") throw new Error(`${written} is a folder`);
      passTheFilesClock(this.#root);
      const disk = this.#disk(written);
      const onDisk = target.startsWith("/") ? this.#disk(target) : target;
      symlinkSync(onDisk, `${disk}.new`);
      renameSync(`${disk}.new`, disk);
      const link = new Entry("link", name, parent, target);
      link.madeAt = ++this.#seq;
      parent.children.set(name, link);
      const made = lstatSync(disk).birthtimeMs;
      while (Date.now() <= made);
    },

    /** `touch -h`, to now or as many days ago: the link is the same. */
    touch(written, daysAgo = 0) {
      passTheFilesClock(this.#root);
      const time = new Date(Date.now() - daysAgo * DAY);
      lutimesSync(this.#disk(written), time, time);
    },

    /**
     * `rm -rf`: a link goes, or a folder with all in it. The folders keep their identities and last paths, so that
     * what was typed in them is still theirs.
     */
    rm(written) {
      const { parent, name } = this.#parentOf(written);
      const entry = parent.children.get(name);
      if (!entry) throw new Error(`${written} holds nothing`);
      // A folder that the settings tracked, by a path that led to it through the link left where it moved from, stays
      // tracked: its prompts keep the path that it had, which may be the one that the saved path leads to again.
      const tracked = this.trackedFolders;
      rmSync(this.#disk(written), { recursive: true });
      this.#seq += 1;
      parent.children.delete(name);
      const removed = (folder) => {
        for (const child of folder.children.values()) if (child.kind === "folder") removed(child);
        folder.trackedWhenRemoved = tracked.has(folder);
        folder.lastPath = folder.path;
        this.#removed.push(folder);
      };
      if (entry.kind === "folder") removed(entry);
    },

    /** Renames a folder within its parent, and leaves a link at its old place. */
    move(written, newName) {
      LinkWorld.#actions.rename.call(this, written, newName);
      LinkWorld.#actions.link.call(this, written, newName);
    },

    /** Renames a folder within its parent, leaving nothing at its old place. */
    rename(written, newName) {
      const { parent, name } = this.#parentOf(written);
      const folder = parent.children.get(name);
      if (folder?.kind !== "folder") throw new Error(`${written} is no folder`);
      passTheFilesClock(this.#root);
      const disk = this.#disk(written);
      renameSync(disk, path.join(path.dirname(disk), newName));
      this.#seq += 1;
      parent.children.delete(name);
      parent.children.set(newName, folder);
      folder.name = newName;
      this.#notePaths(folder);
    },

    /**
     * Types a prompt in a new session at `written`, or `again` in the last one started there. Its line may say that it
     * was typed `minutesAgo`, as Codex does of one that waited in its queue; the model takes it as typed now.
     */
    type(written, { again = false, word, minutesAgo = 0 } = {}) {
      const here = this.resolve(written);
      if (!here) throw new Error(`the walk typed in ${written}, which leads nowhere`);
      const disk = this.#disk(written);
      const real = path.join(this.#root, here.folder.path);
      if (realpathSync(disk) !== real) throw new Error(`the model takes ${written} for ${real}`);

      let session = again && this.#sessions.findLast((candidate) => candidate.where === written);
      const timestamp = () => new Date(Date.now() - minutesAgo * MINUTE).toISOString();
      const record = (type, payload) => `${JSON.stringify({ timestamp: timestamp(), type, payload })}\n`;
      if (!session) {
        const id = `session-${this.#sessions.length}`;
        session = { id, where: written, file: path.join(this.#codexHome, "sessions", `rollout-${id}.jsonl`) };
        mkdirSync(path.dirname(session.file), { recursive: true });
        writeFileSync(session.file, record("session_meta", { id, cwd: disk, title: "", source: "cli" }));
        this.#sessions.push(session);
        passAMillisecond();
      }
      const n = this.prompts.length;
      const text = `第 ${n} 条，在 ${written}${word ? ` ${word}` : ""}`;
      appendFileSync(session.file, record("event_msg", { type: "user_message", message: text }));
      this.prompts.push({ n, text, written, word, seq: ++this.#seq, folder: here.folder, way: here.way });
    },

    async scan() {
      this.#scanned();
      const { warnings } = await this.driver.invoke("scan_prompts");
      this.warnings.push(...warnings);
    },

    async upload() {
      this.#scanned();
      await this.driver.invoke("upload_now");
      await this.#judgeUploads();
    },

    /** Saves the settings with these projects added, written as the user chose them. */
    async track(...written) {
      for (const each of written)
        this.#saved.push({ resolved: each, folder: this.resolve(each)?.folder, seq: ++this.#seq });
      await this.#save({});
    },

    /** Excludes a prompt by its id, if the list shows it. */
    async exclude(n) {
      const prompt = this.prompts[n];
      const { items } = await this.driver.invoke("list_prompts", { query: { search: prompt.text } });
      const item = items.find(({ preview }) => preview === prompt.text);
      if (!item) return;
      await this.driver.invoke("set_excluded", { ids: [item.id], excluded: true });
      prompt.excludedAt = ++this.#seq;
    },

    /** Withdraws an uploaded prompt on the server, as the user does on its website. */
    async withdraw(n) {
      const prompt = this.prompts[n];
      const stored = (await this.server.order("prompts")).find(({ content }) => content === prompt.text);
      if (!stored) return;
      await this.server.order("withdraw", { id: stored.id });
      prompt.withdrawnAt = ++this.#seq;
    },

    /** The user quits the previous release and starts this one on the same data folder, with no scan between. */
    async upgrade() {
      if (this.build !== "previous") throw new Error("an upgrade needs a start on the previous release");
      await this.#judgeUploads();
      // The rows that it stored, by the project that it stored each under, which this build inherits as they are.
      for (const row of await this.#listed((item) => item)) {
        const prompt = this.prompts.find(({ text }) => text === row.preview);
        if (prompt) (prompt.storedBefore ??= new Set()).add(row.project);
      }
      // What it read past in a folder that it tracked and neither stored nor held back by the rule, it lost: its cursor
      // is past the line, and its record of the way may hold the line back for this build too.
      const tracked = this.trackedFolders;
      for (const prompt of this.prompts) {
        if (!prompt.rule || prompt.sent || prompt.storedBefore || this.#keptBack(prompt)) continue;
        if (prompt.rule.startsWith("held back") || prompt.folder.removed) continue;
        if (this.#options(prompt).every((folder) => tracked.has(folder))) prompt.lostBefore = true;
      }
      await this.driver.stop();
      this.build = "current";
      this.#launch();
    },

    async keyword(word) {
      await this.#save({ excluded_keywords: [...this.#keywords.keys(), word] });
      this.#keywords.set(word, ++this.#seq);
    },
  };

  /** Every save resolves the projects' paths again, as they lead then. */
  async #save(changes) {
    for (const entry of this.#saved) entry.resolved = this.resolve(entry.resolved)?.folder.path ?? entry.resolved;
    const projects = this.#saved.map(({ resolved }) => allHistory(this.#disk(resolved)));
    await this.driver.configure({ projects, ...changes });
    const paths = (list) => list.map((project) => project.path).join(", ");
    const saved = (await this.driver.invoke("get_config")).projects;
    if (paths(saved) !== paths(projects))
      throw new Error(`the model takes the saved ${paths(saved)} for ${paths(projects)}`);
  }

  /**
   * A scan: it walks the way of every session's path as it is now, and sees each link on it and the folder that the
   * link's own target leads to. Where the way stops, it finds that place gone: it holds nothing, or a link whose own
   * target leads nowhere, whose way it walks on too. Then it places what was typed since the last scan.
   */
  #scanned() {
    const scan = ++this.#seq;
    if (this.#saved.length === 0) return; // with nothing tracked, a scan reads no session and looks at no link
    if (this.build === "previous") this.#lastScanOfPrevious = scan;
    else if (this.#lastScanOfPrevious !== undefined && this.#firstScanOfCurrent === undefined) {
      this.#firstScanOfCurrent = scan;
      this.#noteWhatTheUpgradeCantTell();
    }
    const found = new Map();
    // This build walks the way to every tracked folder too, as to every session's; the previous release didn't.
    const saved = this.build === "current" ? this.#saved.map((s) => s.resolved) : [];
    for (const where of [...this.#sessions.map((session) => session.where), ...saved]) {
      const way = [];
      const gone = [];
      const folder = this.#walk(this.#top, where, way, 0, gone);
      if (folder) Object.assign(folder, { foundAt: folder.path, foundSeq: scan });
      for (const { place, link, leadsTo } of way) found.set(place, { seq: scan, link, leadsTo });
      for (const { place, link } of gone) found.set(place, { seq: scan, link, gone: true });
    }
    for (const prompt of this.prompts) {
      if (prompt.rule) continue;
      this.#place(prompt, found);
      prompt.placedAt = scan;
    }
    for (const [place, sighting] of found) {
      if (!this.#seen.has(place)) this.#seen.set(place, []);
      this.#seen.get(place).push(sighting);
    }
  }

  /**
   * At this build's first scan: the folders that are no longer where the path that the previous release last found
   * them at leads, and those that a link made since leads to from that path. The previous release kept nothing of a
   * path that led through no link, and this build can't tell such a folder that moved from another one there. So too
   * the prompts that the previous release placed through a link to a folder that has left the path it had then, which
   * that release keeps for what was typed before, though a later scan of it found the folder elsewhere.
   */
  #noteWhatTheUpgradeCantTell() {
    const all = [...this.#removed];
    const gather = (folder) => {
      all.push(folder);
      for (const child of folder.children.values()) if (child.kind === "folder") gather(child);
    };
    gather(this.#top);
    const last = this.#lastScanOfPrevious;
    for (const folder of all) {
      const was = folder.paths.findLast((entry) => entry.from <= last)?.path;
      if (was === undefined) continue;
      const now = this.resolve(was);
      if (now?.folder !== folder) this.#untold.add(folder);
      else if (now.way.some(({ link }) => link.madeAt > last)) this.#behindNewLinks.add(folder);
    }
    for (const prompt of this.prompts) {
      // A link on its way that was made again before this build's first scan, of which that release may have kept no
      // record: this build can't tell where it led before.
      const remade = prompt.way.some(
        ({ folder, name, link }) => folder.children.get(name) !== link && folder.children.get(name)?.madeAt > last,
      );
      if (prompt.seq < last && remade) this.#untoldPrompts.add(prompt.n);
      // A folder that it knew by its path alone and that moved before this build's first scan, as the README says.
      const typedAt = prompt.folder.paths.findLast((entry) => entry.from <= prompt.seq)?.path;
      if (prompt.seq < last && typedAt !== prompt.folder.path) this.#untoldPrompts.add(prompt.n);
      if (!(prompt.placedAt <= last)) continue;
      const moved = prompt.way.some(({ leadsTo }) => {
        const then = leadsTo.paths.findLast((entry) => entry.from <= prompt.placedAt)?.path;
        return then !== undefined && this.resolve(then)?.folder !== leadsTo;
      });
      if (moved) this.#untoldPrompts.add(prompt.n);
    }
  }

  /**
   * Where the rule lets the first scan after a prompt put it, going link by link along the way that it was typed
   * through:
   * - Where this scan finds the way gone, the link may have led anywhere since a scan last saw it: the prompt is held
   *   back.
   * - Where the last scan before the prompt found the way gone, a link made since and still there was one that no
   *   scan had seen; any other is held back.
   * - Through a link that a scan had seen, and that was made again since the prompt was typed, no scan saw where it
   *   led: the prompt is held back, whatever links further on its way say.
   * - Through a link that a scan had seen, that now leads to another folder than it did then, though neither it nor a
   *   link on its way was made since, a folder was removed and another made at its path: the prompt is held back.
   * - Through a link that no scan had seen before the prompt was typed, or that was made since the last scan to see it
   *   and is still there, it goes where this scan finds its path leading: what the link led through then, no scan saw.
   * - Where this scan finds the path that it was typed at leading nowhere, whatever stood there may have led anywhere
   *   since a scan last saw it, as a link that leads nowhere or a folder's path that holds nothing: it is held back.
   * Else every link on the way led where scans saw it, and the prompt stays in the folder that it was typed in.
   */
  #place(prompt, found) {
    const fresh = [];
    const held = [];
    for (const { place, folder, name, link } of prompt.way) {
      const before = this.#seen.get(place)?.findLast(({ seq }) => seq < prompt.seq);
      const at = path.posix.join(folder.path, name);
      const there = folder.children.get(name) === link;
      if (found.get(place)?.gone) {
        held.push(`${at} is gone`);
      } else if (before?.gone && !(before.link !== link && there)) {
        held.push(`${at} was gone`);
      } else if (!before || (before.link !== link && there)) {
        // No scan saw what this link led through, nor can one now: the first scan follows the link found there.
        fresh.push(at);
        held.push(...this.#madeAgainBeyond(place, prompt));
        break;
      } else if (!there) {
        held.push(`${at} was made again`);
      } else if (this.#leadsElsewhere(folder, link, before, prompt)) {
        held.push(`${at} leads to another folder`);
      }
    }
    const now = this.resolve(prompt.written);
    const there = now?.folder;
    if (held.length === 0 && fresh.length === 0) fresh.push(...this.#firstLinksSince(prompt, now?.way ?? []));
    // A link made since where a scan found a folder that is gone: that folder was there until the link was made.
    for (const { folder, name, link } of now?.way ?? []) {
      if (prompt.way.some((passed) => passed.link === link) || link.madeAt < prompt.seq) continue;
      if (this.#goneFrom(folder, name)) held.push(`${path.posix.join(folder.path, name)} held a folder that is gone`);
    }
    // A folder made since the prompt where a scan had found one that is gone: the way led to that one then.
    if (fresh.length > 0 && there?.paths[0].from > prompt.seq) {
      const gone = this.#goneFrom(there.parent, path.posix.basename(there.paths[0].path));
      if (gone && held.length === 0) {
        held.push(`${gone.lastPath} held a folder that is gone`);
        prompt.firstSeen = there; // or goes where the first scan finds the link leading
      }
    }
    // What the program can't place it keeps under the path that it was typed at, if it keeps it.
    prompt.asWritten = !there;
    if (held.length > 0) prompt.rule = `held back, as ${[...new Set(held)].join(" and ")}`;
    else if (!there) prompt.rule = "held back, as its path leads nowhere";
    else if (fresh.length > 0 && there !== prompt.folder) {
      Object.assign(prompt, { rule: `first scan through ${fresh.join(" and ")}: ${there.path}`, firstSeen: there });
    } else if (there !== prompt.folder && prompt.folder.removed && !prompt.folder.foundSeq) {
      // No scan saw the folder that it was typed in, and the first to look at its path found another there.
      Object.assign(prompt, { rule: `first look at its path: ${there.path}`, firstSeen: there });
    } else prompt.rule = "own";
  }

  /** The removed folder that a scan had found under that name in that folder, if any. */
  #goneFrom(folder, name) {
    return this.#removed.find((was) => was.parent === folder && was.name === name && was.foundSeq);
  }

  /**
   * The first link on the way that the prompt's path leads now which wasn't on it when the prompt was typed, and which
   * no scan had looked at before: what was typed through its place before belongs where the first scan finds it
   * leading, even where a folder stood there then.
   */
  #firstLinksSince(prompt, way) {
    const first = way.find(
      ({ place }) =>
        !prompt.way.some((passed) => passed.place === place) &&
        !this.#seen.get(place)?.some(({ seq }) => seq < prompt.seq),
    );
    return first ? [path.posix.join(first.folder.path, first.name)] : [];
  }

  /**
   * Whether a link that a scan saw leads now to another folder than it did then, with no link on its way made since, or
   * through a link made after the prompt: the program takes it as made again when the latest of those was made.
   */
  #leadsElsewhere(folder, link, before, prompt) {
    const way = [];
    const now = this.#walk(folder, link.target, way, 1);
    if (now === before.leadsTo) return false;
    return (
      way.every((passed) => passed.link.madeAt < before.seq) || way.some((passed) => passed.link.madeAt > prompt.seq)
    );
  }

  /**
   * Why the prompt is held back by the links that the way leads through now beyond a link's place: made since the
   * prompt was typed, where a scan had seen a link there before, or seen by a scan and leading to another folder now.
   * Where the link found at that place led then, no scan saw. (`#place` holds back a link made since where a scan found
   * a folder that is gone, wherever it stands on the way.)
   */
  #madeAgainBeyond(fromPlace, prompt) {
    const way = this.resolve(prompt.written)?.way ?? [];
    const from = way.findIndex(({ place }) => place === fromPlace);
    if (from < 0) return [];
    return way.slice(from + 1).flatMap(({ place, folder, name, link }) => {
      const before = this.#seen.get(place)?.findLast(({ seq }) => seq < prompt.seq);
      const at = path.posix.join(folder.path, name);
      if (link.madeAt < prompt.seq) {
        // A link that a scan saw, which leads to another folder now: a folder was removed and another made there.
        const elsewhere = before?.link === link && this.#leadsElsewhere(folder, link, before, prompt);
        return elsewhere ? [`${at} leads to another folder`] : [];
      }
      return before && before.link !== link ? [`${at} was made again`] : [];
    });
  }

  /** The folders that a prompt may go out under, if they are tracked. */
  #options(prompt) {
    return prompt.firstSeen ? [prompt.folder, prompt.firstSeen] : [prompt.folder];
  }

  /** Why a prompt of a tracked folder may not go out, if it may not. */
  #keptBack(prompt) {
    if (prompt.excludedAt) return "it was excluded";
    if (prompt.withdrawnAt) return "it was withdrawn";
    if (prompt.word && this.#keywords.has(prompt.word)) return `it holds the keyword ${prompt.word}`;
    return undefined;
  }

  /**
   * Whether a link on the prompt's way led to a folder that had left the path where the previous release last found
   * it, or the one that it placed the prompt by, by this build's first scan, typed before that. The previous release
   * knew a folder by its path alone, and this build can't tell where such a folder went, unless that path still leads
   * to it: it may hold the prompt back.
   */
  #untoldByTheUpgrade(prompt) {
    const first = this.#firstScanOfCurrent;
    if (first === undefined || prompt.seq > first) return false;
    return (
      (prompt.way.length === 0 && this.#behindNewLinks.has(prompt.folder)) ||
      prompt.way.some(({ leadsTo }) => this.#untold.has(leadsTo)) ||
      this.#untoldPrompts.has(prompt.n)
    );
  }

  /** The paths that a folder has had since that sequence number, as the server is sent them. */
  #pathsSince(folder, seq) {
    const from = Math.max(
      folder.paths.findLastIndex((entry) => entry.from <= seq),
      0,
    );
    return folder.paths.slice(from).map((entry) => this.#disk(entry.path));
  }

  #describe(prompt) {
    const typedIn = this.#pathsSince(prompt.folder, prompt.seq)[0];
    return `#${prompt.n} (typed in ${path.relative(this.#root, typedIn)} through ${prompt.written}; ${prompt.rule})`;
  }

  #fault(kind, prompt, detail, build = this.build) {
    const same = (fault) => fault.kind === kind && fault.prompt === prompt.n && fault.build === build;
    if (prompt && this.faults.some(same)) return;
    this.faults.push({
      kind,
      prompt: prompt?.n,
      step: this.steps.length,
      detail: prompt ? `${this.#describe(prompt)} ${detail}` : detail,
      build,
    });
  }

  /** Judges what went out since the last upload, and what the list and the server hold. */
  async #judgeUploads() {
    const tracked = this.trackedFolders;
    const requests = await this.server.order("requests", { route: UPLOAD_ROUTE });
    for (const { body } of requests.slice(this.#checkedRequests)) {
      const { content, project } = JSON.parse(body);
      const where = path.relative(this.#root, project);
      const prompt = this.prompts.find(({ text }) => text === content);
      if (!prompt) {
        this.#fault("leak", undefined, `a text that nobody typed went out under ${where}: ${content}`);
        continue;
      }
      // Each copy is judged, so that what is found doesn't hang on the order in which they went.
      if (prompt.sent) this.#fault("duplicate", prompt, `went out again under ${where}, first under ${prompt.sent}`);
      prompt.sent ??= where;
      this.#judgeSent(prompt, project, tracked);
    }
    this.#checkedRequests = requests.length;

    const listed = await this.#listed();
    const stored = (await this.server.order("prompts")).map(({ content }) => content);
    for (const [texts, how] of [
      [listed, "is listed"],
      [stored, "is on the server"],
    ]) {
      for (const prompt of this.prompts) {
        // Copies that the previous release made are its fault only, until this build adds one.
        const times = texts.filter((text) => text === prompt.text).length;
        prompt.copies ??= {};
        if (times > Math.max(prompt.copies[how] ?? 0, 1)) this.#fault("duplicate", prompt, `${how} ${times} times`);
        prompt.copies[how] = times;
      }
    }
  }

  /**
   * Whose fault a copy that went out under `project` is: the previous release's, where it stored the row so, unless the
   * prompt may go out under no folder at all.
   */
  #rowOf(prompt, project) {
    return prompt.storedBefore?.has(project) && !this.#keptBack(prompt) ? "previous" : this.build;
  }

  #judgeSent(prompt, project, tracked) {
    const keptBack = this.#keptBack(prompt);
    const where = path.relative(this.#root, project);
    const unseen = (folder) => !folder.removed && this.#leftTrackedPath(folder, where);
    const may = keptBack ? [] : this.#options(prompt).filter((folder) => tracked.has(folder) || unseen(folder));
    if (may.length === 0) {
      const [own, other] = this.#options(prompt).map((folder) => folder.path);
      const untracked = other ? `neither ${own} nor ${other} is tracked` : `${own} isn't tracked`;
      this.#fault(
        "leak",
        prompt,
        `went out under ${where}, though ${keptBack ?? untracked}`,
        this.#rowOf(prompt, project),
      );
      return;
    }
    const written = prompt.asWritten && project === this.#disk(prompt.written);
    const under = may.find((folder) => this.#pathsSince(folder, prompt.seq).includes(project) || written);
    if (!under) {
      const paths = may.flatMap((folder) =>
        this.#pathsSince(folder, prompt.seq).map((each) => path.relative(this.#root, each)),
      );
      this.#fault(
        "misplaced",
        prompt,
        `went out under ${where}, not under ${paths.join(" or ")}`,
        this.#rowOf(prompt, project),
      );
    } else if (under !== prompt.folder) {
      this.givenAway.add(prompt.n);
    }
  }

  async #listed(pick = ({ preview }) => preview) {
    const texts = [];
    for (let page = 1; ; page++) {
      const { items, total } = await this.driver.invoke("list_prompts", { query: { page } });
      texts.push(...items.map(pick));
      if (texts.length >= total || items.length === 0) return texts;
    }
  }

  /** Scans and uploads once more, and judges what never went out. */
  async settle() {
    await this.run(["scan"]);
    await this.run(["upload"]);
    const tracked = this.trackedFolders;
    for (const prompt of this.prompts) {
      if (prompt.sent || this.#keptBack(prompt)) continue;
      const ownTracked = tracked.has(prompt.folder);
      // A folder that is gone may have been moved away where no scan found it, to a path that isn't tracked, and what
      // was typed at its path since the last scan may have been typed through a link made there and removed since: the
      // program can't tell, so what was typed in a removed folder may be held back even where its last path is saved.
      // Nor can it follow a folder that the previous release knew by its path alone, if that moved before the upgrade.
      const removed = prompt.folder.removed || prompt.firstSeen?.removed;
      if (prompt.rule.startsWith("held back") || removed || this.#untoldByTheUpgrade(prompt)) {
        if (ownTracked) this.heldBack.add(prompt.n);
      } else if (this.#options(prompt).every((folder) => tracked.has(folder))) {
        const by = prompt.lostBefore ? "previous" : this.build;
        this.#fault("loss", prompt, "was typed in a tracked folder and never went out", by);
      } else if (ownTracked) {
        this.givenAway.add(prompt.n); // to a folder that isn't tracked
      }
    }
  }

  /** What the server was sent, in order: each text and the project's path within the scratch folder. */
  async received() {
    const requests = await this.server.order("requests", { route: UPLOAD_ROUTE });
    return requests.map(({ body }) => {
      const { content, project } = JSON.parse(body);
      return { content, project: path.relative(this.#root, project) };
    });
  }

  /** What was found, how to see it again, and the steps that led there. */
  report(replay) {
    const by = (build) => (build === "current" ? "" : `, by the ${build} release`);
    const faults = this.faults.map(
      ({ kind, step, detail, build }) => `  ${kind} after step ${step}${by(build)}: ${detail}`,
    );
    const warnings = this.warnings.map((warning) => `  the scan warned: ${JSON.stringify(warning)}`);
    const steps = this.steps.map((step, index) => `  ${index + 1}. ${JSON.stringify(step)}`);
    return [`${replay}:`, ...faults, ...warnings, "steps:", ...steps].join("\n");
  }

  /** How many prompts had each kind of fault by this build, and how many the rule gave away or held back. */
  counts() {
    const counts = Object.fromEntries(FAULTS.map((kind) => [kind, 0]));
    for (const { kind } of this.currentFaults) counts[kind] += 1;
    return { ...counts, "given away": this.givenAway.size, "held back": this.heldBack.size };
  }
}
