// Seeded random walks through what people do with links: the steps for a LinkWorld to run.

import path from "node:path";

export const HOME = ["shop", "blog", "notes", "diary"];

/** A home behind a link, with four folders and a link to one of them. */
export const homeAt = (disk, cur) => [
  ...HOME.map((name) => ["mkdir", `disks/${disk}/${name}`]),
  ["link", "home", `disks/${disk}`],
  ["link", `disks/${disk}/cur`, cur],
];

/** A small generator of numbers in [0, 1) that a seed fixes. */
export function mulberry32(seed) {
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
export class Walk {
  #random;
  #queued = [];
  #made = 0;
  #disk = 0;
  #excluded = new Set();
  #words = new Set();
  #removed = new Set(); // the folders and the links left in their place that the walk removed, as written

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
    const present = links.filter((written) => world.entryAt(written));
    // The home's own link stays, so that the walk has a home to work in.
    const removable = present.filter((written) => written !== "home");
    const remade = [...this.#removed].filter((written) => !world.entryAt(written));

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
      rm: removable.length > 0 ? 3 : 0,
      dangle: 2,
      rmFolder: folders.length > 3 ? 3 : 0,
      remkdir: remade.length > 0 ? 3 : 0,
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
        // A link that was removed or left dangling is often made again, and often to a tracked folder.
        const broken = Object.keys(targets).filter((written) => !world.resolve(written));
        const link = this.#pick(broken.length > 0 && this.#chance(0.5) ? broken : Object.keys(targets));
        const leadsTo = (target) =>
          world.resolve(target.startsWith("/") ? target : path.posix.join(path.posix.dirname(link), target))?.folder;
        const tracked = targets[link].filter((target) => world.trackedFolders.has(leadsTo(target)));
        return ["link", link, this.#pick(tracked.length > 0 && this.#chance(0.5) ? tracked : targets[link])];
      }
      case "remake": {
        const link = this.#pick(present);
        return ["link", link, world.entryAt(link).target];
      }
      case "touch":
        return ["touch", this.#pick(present), this.#pick([0, 2])];
      case "rm": {
        const link = this.#pick(removable);
        if (leftLinks.includes(link)) this.#removed.add(link);
        return ["rm", link];
      }
      case "dangle":
        return ["link", this.#pick(["home/cur", "links/r", "links/a", ...leftLinks]), `nowhere-${made()}`];
      case "rmFolder":
        return this.#removeFolder(world, folders, present, made);
      case "remkdir":
        return ["mkdir", this.#pick(remade)];
      case "move": {
        const folder = this.#pick(folders);
        return ["move", folder, `${folder.split("/").pop()}-m${made()}`];
      }
      case "moveHome": {
        const [from, to] = [`disks/h${this.#disk}`, `disks/h${++this.#disk}`];
        this.#queued.push(
          () => ["link", "home", to],
          // Then the user tracks again what the settings name by the home's old path: the folder that it was saved
          // for, or, where that was removed, the one at its path now.
          (now) => {
            const lost = now.staleSaves.flatMap(({ resolved, folder }) => {
              if (folder && !folder.removed) return now.trackedFolders.has(folder) ? [] : [folder.path];
              const moved = resolved.startsWith(`${from}/`) && now.resolve(`${to}${resolved.slice(from.length)}`);
              return moved && !now.trackedFolders.has(moved.folder) ? [moved.folder.path] : [];
            });
            return lost.length > 0 && ["track", ...new Set(lost)];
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

  /**
   * `rm -rf` of a folder that a link leads to, a tracked one or a private one. Often a folder is made right after,
   * again at its path or elsewhere, where the disk may give it the removed folder's inode.
   */
  #removeFolder(world, folders, links, made) {
    const folderOf = (written) => world.resolve(written)?.folder;
    const linkedTo = new Set(links.map(folderOf));
    const kinds = [
      folders.filter((written) => linkedTo.has(folderOf(written))),
      folders.filter((written) => world.trackedFolders.has(folderOf(written))),
      folders.filter((written) => !world.trackedFolders.has(folderOf(written))),
    ];
    const written = this.#pick(this.#pick(kinds.filter((kind) => kind.length > 0)));
    this.#removed.add(written);
    const then = this.#random();
    if (then < 0.35) this.#queued.push(() => ["mkdir", written]);
    else if (then < 0.7) {
      const elsewhere = `${this.#pick(["work", "home"])}/new${made()}`;
      this.#queued.push(() => ["mkdir", elsewhere]);
      if (this.#chance(0.5)) this.#queued.push(() => ["type", elsewhere]);
    }
    return ["rm", written];
  }
}
