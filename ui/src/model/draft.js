// The working copy of the configuration that the settings dialog edits, and the configuration that it becomes.

import { asciiLower, codePoints } from "../base/text.js";
import {
  canSync,
  DEFAULT_WINDOW_HOURS,
  MAX_WINDOW_HOURS,
  ruleKey,
  ruleName,
  validWindow,
  windowHours,
} from "./config.js";

const MAX_KEYWORDS = 200;
const MAX_KEYWORD_CHARS = 128;

const newRule = (fields, enabled) => ({ ...fields, enabled, lookback_hours: DEFAULT_WINDOW_HOURS });

/** Enables the rule of that `kind` ("projects" or "conversations") with the same key, or puts a new one on top. */
export function trackRule(draft, kind, fields) {
  const known = draft[kind].find((rule) => ruleKey(rule) === ruleKey(fields));
  if (known) known.enabled = true;
  else draft[kind].unshift(newRule(fields, true));
}

export function mergeProjects(draft, found) {
  const rules = new Map(draft.projects.map((rule) => [rule.path, rule]));
  for (const project of found) {
    if (!rules.has(project.path)) rules.set(project.path, newRule(project, false));
  }
  draft.projects = [...rules.values()];
}

export function mergeConversations(draft, found) {
  const rules = new Map(draft.conversations.map((rule) => [rule.session_id, rule]));
  for (const conversation of found) {
    const known = rules.get(conversation.session_id);
    if (known) Object.assign(known, conversation, { title: conversation.title || known.title });
    else rules.set(conversation.session_id, newRule(conversation, false));
  }
  draft.conversations = [...rules.values()].sort(newestFirst);
}

function newestFirst({ updated_at: left = "" }, { updated_at: right = "" }) {
  return Number(left < right) - Number(left > right);
}

/** The configuration to send, given what the `form` holds. Throws the first objection; leaves the draft as it is. */
export function configToSave(draft, { keywordLines, ...form }) {
  if (!form.codex_home) throw new Error("请填写 Codex 数据目录。");
  const config = {
    ...draft,
    ...form,
    projects: draft.projects.map((rule) => ({ path: rule.path, name: rule.name, ...tracking(rule) })),
    conversations: draft.conversations.map((rule) => ({
      session_id: rule.session_id,
      title: rule.title,
      ...tracking(rule),
    })),
    excluded_keywords: parseKeywords(keywordLines),
  };
  return { ...config, auto_upload: canSync(config), start_at_login: canSync(config) };
}

/** A half-typed look-back holds the save up only where it would take effect. */
function tracking(rule) {
  const hours = windowHours(rule);
  if (validWindow(hours)) return { enabled: rule.enabled, lookback_hours: hours };
  if (!rule.enabled) return { enabled: false, lookback_hours: DEFAULT_WINDOW_HOURS };
  throw new Error(`“${ruleName(rule)}”的自定义小时数须为 1–${MAX_WINDOW_HOURS} 的整数，或选择全部历史。`);
}

/** One keyword a line. Of those that differ only in the case of A to Z, the first is kept as it was typed. */
function parseKeywords(text) {
  const keywords = new Map();
  for (const line of text.split("\n")) {
    const keyword = line.trim();
    if (codePoints(keyword).length > MAX_KEYWORD_CHARS) {
      throw new Error(`每个关键词最多 ${MAX_KEYWORD_CHARS} 个字符，请缩短后保存。`);
    }
    if (keyword && !keywords.has(asciiLower(keyword))) keywords.set(asciiLower(keyword), keyword);
  }
  if (keywords.size > MAX_KEYWORDS) throw new Error(`最多可设置 ${MAX_KEYWORDS} 个不同的关键词。`);
  return [...keywords.values()];
}
