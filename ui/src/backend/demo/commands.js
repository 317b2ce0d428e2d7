// A back end in memory, so that the page can be shown in any browser. It touches neither disk nor network.

import { paginate } from "../../base/paging.js";
import { asciiLower, codePoints } from "../../base/text.js";
import { enabledRules, windowHours } from "../../model/config.js";
import { PROMPT_STATUSES } from "../../model/prompts.js";
import {
  archivedConversations,
  DEMO_UPDATE,
  demoConfig,
  demoProject,
  demoPrompts,
  demoRun,
  demoRuns,
  HOUR,
  timeText,
} from "./data.js";

const LIST_PAGE_SIZE = 40;
const TEXT_PAGE_SIZE = 65_536;
const MAX_RUNS = 30;

const demo = { config: null, prompts: [], runs: [], restored: new Set(), lastScan: timeText(Date.now()) };

function initDemo() {
  const now = Date.now();
  Object.assign(demo, { config: demoConfig(), prompts: demoPrompts(now), runs: demoRuns(now) });
}

/** Answers with copies, as the real bridge does, so that the page cannot change the demo's state by accident. */
export async function demoInvoke(command, args) {
  if (!demo.config) initDemo();
  if (!Object.hasOwn(COMMANDS, command)) throw new Error(`未知的演示操作：${command}`);
  return structuredClone(COMMANDS[command](structuredClone(args)) ?? null);
}

/** Whether a prompt is in the tracked scope. Unlike the real windows, the demo's slide with the clock. */
function demoAllowed(prompt) {
  const { projects, conversations } = enabledRules(demo.config);
  const age = Date.now() - Date.parse(prompt.timestamp);
  const covers = (rule) => age >= 0 && age <= (windowHours(rule) ?? Infinity) * HOUR;
  return (
    projects.some((rule) => rule.path === prompt.project && covers(rule)) ||
    conversations.some((rule) => rule.session_id === prompt.session_id && covers(rule))
  );
}

const inScope = (status) => demo.prompts.filter((prompt) => prompt.status === status && demoAllowed(prompt));

const findPrompt = (id) => demo.prompts.find((prompt) => prompt.id === id);

function matches(prompt, { search, ...query }) {
  const text = `${prompt.content} ${prompt.session_title}`.toLocaleLowerCase();
  const fits = (key) => !query[key] || query[key] === prompt[key];
  return ["project", "session_id", "status"].every(fits) && text.includes(search.toLocaleLowerCase());
}

const COMMANDS = {
  get_config: () => demo.config,

  save_config({ config }) {
    const token_configured = Boolean(config.collector_token) || demo.config.token_configured;
    demo.config = { ...config, collector_token: "", token_configured };
    return demo.config;
  },

  discover_projects: () => [...demo.config.projects, demoProject("weekend-notes", 48, false)],

  discover_conversations() {
    const found = new Map();
    for (const { session_id, session_title: title, project, timestamp: updated_at } of demo.prompts) {
      if (!found.has(session_id)) found.set(session_id, { session_id, title, project, updated_at });
    }
    return [...found.values(), ...archivedConversations(Date.now())];
  },

  scan_prompts() {
    demo.lastScan = timeText(Date.now());
    const keywords = demo.config.excluded_keywords.map(asciiLower);
    for (const prompt of inScope("pending").filter(({ id }) => !demo.restored.has(id))) {
      const content = asciiLower(prompt.content);
      if (keywords.some((keyword) => content.includes(keyword))) prompt.status = "excluded";
    }
    return { files: 7, added: 0, skipped: 0, warnings: [] };
  },

  list_prompts({ query }) {
    const found = demo.prompts.filter((prompt) => demoAllowed(prompt) && matches(prompt, query));
    const { page, items } = paginate(found, query.page, LIST_PAGE_SIZE);
    return {
      items: items.map(({ content, ...item }) => item),
      total: found.length,
      page,
      page_size: LIST_PAGE_SIZE,
      summary: Object.fromEntries(PROMPT_STATUSES.map((status) => [status, inScope(status).length])),
    };
  },

  prompt_detail: ({ id }) => findPrompt(id),

  prompt_detail_page({ id, page: wanted = 1 }) {
    const prompt = findPrompt(id);
    if (!prompt || !demoAllowed(prompt)) throw new Error("演示记录不在当前追踪范围内。");
    const { page, pages, items } = paginate(codePoints(prompt.content), wanted, TEXT_PAGE_SIZE);
    return { ...prompt, content: items.join(""), page, page_size: TEXT_PAGE_SIZE, total_pages: pages };
  },

  set_excluded({ ids, excluded }) {
    const prompts = demo.prompts.filter(({ id }) => ids.includes(id));
    if (prompts.some(({ status }) => status === "withdrawn")) {
      throw new Error("这条提示词已从网站撤回，不能通过恢复待上传重新发布");
    }
    for (const prompt of prompts) {
      prompt.status = excluded ? "excluded" : "pending";
      if (!excluded) demo.restored.add(prompt.id);
    }
  },

  upload_now() {
    const pending = inScope("pending");
    if (pending.length === 0) return [];
    for (const prompt of pending) prompt.status = "uploaded";
    const now = Date.now();
    const run = demoRun(now, now, pending.length, "演示上传完成，未访问服务端或任何网络。", demo.config.server_url);
    demo.runs = [run, ...demo.runs].slice(0, MAX_RUNS);
    return [run];
  },

  upload_history: () => demo.runs,

  check_server: () => ({
    available: true,
    authenticated: true,
    message: "演示连接正常（未访问真实服务端）。",
    executable: demo.config.server_url,
  }),

  runtime_status: () => ({
    busy: false,
    last_scan: demo.lastScan,
    next_upload: timeText(Date.now() + 3 * HOUR),
    message: "后台就绪，预览保存在本机",
  }),

  open_document: () => null,

  open_withdrawal: () => null,

  update_status: () => DEMO_UPDATE,

  check_update: () => DEMO_UPDATE,

  install_update() {
    throw new Error("演示预览不会下载、安装或重启应用。");
  },

  set_auto_install_updates({ enabled }) {
    demo.config.auto_install_updates = enabled;
  },
};
