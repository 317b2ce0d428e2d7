// A desktop session that shares nothing with the user's: its own X server, window manager, session
// bus, keyring and home folder.

import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { keepTrying } from "../support/js/waiting.js";

const BUS_CONFIG = fileURLToPath(new URL("bus.conf", import.meta.url));
const SECRET_SERVICE = "org.freedesktop.secrets";
const KEYRING_PASSWORD = "password";

/** Polls until `probe` gives something truthy, however long the machine takes, and returns that. */
export function until(probe) {
  return keepTrying(
    async () => {
      const found = await probe();
      return { done: Boolean(found), value: found };
    },
    { everyMs: 50, waitingFor: () => String(probe) },
  );
}

/** A file of /proc/<pid>, or "" once the process is gone. */
export function processFile(pid, name) {
  try {
    return fs.readFileSync(`/proc/${pid}/${name}`, "utf8");
  } catch {
    return "";
  }
}

export class Session {
  #root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), "copperleaf-")));
  #children = new Set();
  #keyring;
  home = this.#folder("home");
  env = {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    HOME: this.home,
    TMPDIR: this.#folder("tmp"),
    XDG_RUNTIME_DIR: this.#folder("run"),
    // Given even where no bus runs, since GLib would otherwise start one that outlives the test.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${this.#root}/run/bus`,
    // A dead end for the update check, which asks the default server until another is saved.
    https_proxy: "http://127.0.0.1:1",
    no_proxy: "127.0.0.1",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
  };

  /** Where the web inspector is to listen: a loopback address that no other session has. */
  inspectorHost;

  /** Without `bus` there is no keyring either. */
  async start({ bus = true } = {}) {
    const xServer = this.spawn("Xvfb", ["-displayfd", "1", "-noreset", "-screen", "0", "1400x1000x24"]);
    this.env.DISPLAY = `:${String(await once(xServer.stdout, "data")).trim()}`;
    this.inspectorHost = `127.${[16, 8, 0].map((shift) => (xServer.pid >> shift) & 255).join(".")}:29222`;
    await once(this.spawn("openbox", ["--startup", "echo ready"]).stdout, "data");
    if (bus) {
      await once(this.spawn("dbus-daemon", ["--config-file", BUS_CONFIG, "--print-address"]).stdout, "data");
      await this.startKeyring();
    }
  }

  /** Ends every process of the session and removes its files. */
  async close() {
    await Promise.all([...this.#children].map((child) => this.#end(child)));
    await until(() => this.processes().filter(({ pid }) => killed(pid)).length === 0);
    fs.rmSync(this.#root, { recursive: true });
  }

  spawn(program, args, env = {}) {
    const child = spawn(program, args, { env: { ...this.env, ...env }, cwd: this.home });
    this.#children.add(child);
    child.on("exit", () => this.#children.delete(child));
    return child;
  }

  /** Runs a program to its end and gives its output. */
  async run(program, ...args) {
    return (await promisify(execFile)(program, args, { env: this.env, cwd: this.home })).stdout.trim();
  }

  /** All that runs in the session, whoever started it. */
  processes() {
    return fs
      .readdirSync("/proc")
      .filter((name) => /^\d+$/.test(name) && processFile(name, "environ").split("\0").includes(`HOME=${this.home}`))
      .map((name) => ({ pid: Number(name), name: processFile(name, "comm").trim() }));
  }

  /** Every file that the session holds. */
  files() {
    const walk = (folder) =>
      fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const file = path.join(folder, entry.name);
        if (entry.isDirectory()) return walk(file);
        return entry.isFile() ? [file] : [];
      });
    return walk(this.#root);
  }

  /** The answer of a D-Bus method, in GVariant's text form. */
  call(destination, object, method, ...args) {
    return this.run("gdbus", "call", "-e", "-d", destination, "-o", object, "-m", method, "--", ...args);
  }

  /** Starts gnome-keyring. With `login` it creates or unlocks the login keyring, as a login by password does. */
  async startKeyring({ login = true } = {}) {
    const args = ["--foreground", "--components=secrets", ...(login ? ["--unlock"] : [])];
    this.#keyring = this.spawn("gnome-keyring-daemon", args);
    this.#keyring.stdin.end(KEYRING_PASSWORD);
    await this.run("gdbus", "wait", "--session", SECRET_SERVICE);
  }

  stopKeyring() {
    return this.#end(this.#keyring);
  }

  /** From now on gnome-keyring asks with its real dialog. Until then each request counts as dismissed. */
  async startPrompter() {
    this.spawn("/usr/libexec/gcr-prompter", [], { GCR_PERSIST: "1" });
    await this.run("gdbus", "wait", "--session", "org.gnome.keyring.SystemPrompter");
  }

  /** The windows of the keyring's dialogs. */
  async keyringDialogs() {
    const found = await this.run("xdotool", "search", "--onlyvisible", "--class", "gcr-prompter").catch(() => "");
    return found.split("\n").filter(Boolean);
  }

  /** Waits for a dialog, and enters the password or cancels it. */
  async answerKeyringDialog({ unlock }) {
    const dialog = await until(async () => (await this.keyringDialogs())[0]);
    if (unlock) await this.run("xdotool", "windowactivate", "--sync", dialog, "type", `${KEYRING_PASSWORD}\r`);
    else await this.run("wmctrl", "-i", "-c", dialog);
    await until(async () => !(await this.keyringDialogs()).includes(dialog));
  }

  lockKeyring() {
    const service = "/org/freedesktop/secrets";
    return this.call(SECRET_SERVICE, service, "org.freedesktop.Secret.Service.Lock", `['${service}/collection/login']`);
  }

  #folder(name) {
    const folder = path.join(this.#root, name);
    fs.mkdirSync(folder, { mode: 0o700 });
    return folder;
  }

  async #end(child) {
    if (child.kill()) await once(child, "exit");
  }
}

function killed(pid) {
  try {
    return process.kill(pid, "SIGKILL");
  } catch {
    return false;
  }
}
