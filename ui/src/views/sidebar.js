// The sidebar's list of tracked scopes and its schedule note.

import { dateTime } from "../base/format.js";
import { firstChars } from "../base/text.js";
import { enabledRules, hasTracking, windowLabel } from "../model/config.js";
import { state } from "../model/state.js";
import { createButton, setStatusDot } from "../widgets/controls.js";
import { byId, el, onClick, redraw, setText } from "../widgets/dom.js";
import { icon } from "../widgets/icons.js";

/** Per kind of rule. The scope filter above the list offers them all. */
const MAX_ENTRIES = 15;

/** What the user can set off from here. */
let actions;

export function bindSidebar(given) {
  actions = given;
  onClick("open-settings", actions.openSettings);
  onClick("manage-projects", actions.openSettings);
}

/** Takes the place of the schedule note's second line. */
export function showNextUpload(time) {
  setText("schedule-description", `下次 ${dateTime(time)}`);
}

export function renderSidebar() {
  const scheduled = state.config.auto_upload;
  setText("schedule-state", scheduled ? "每小时自动增量同步" : "等待完成采集配置");
  setText("schedule-description", scheduled ? "启动补传 · 自动查重 · 开机运行" : "填写令牌并选择追踪范围后生效");
  setStatusDot("schedule-dot", scheduled ? "on" : "");

  const { projects, conversations } = enabledRules(state.config);
  redraw(byId("project-nav"), [
    everythingEntry(),
    ...section("项目", "项目", projects, projectEntry),
    ...section("单个对话", "对话", conversations, conversationEntry),
    ...(hasTracking(state.config) ? [] : [noTrackingNote()]),
  ]);
}

function section(heading, kindWord, rules, entry) {
  if (rules.length === 0) return [];
  const nodes = [
    el("p", { class: "scope-label" }, `${heading} ${rules.length}`),
    ...rules.slice(0, MAX_ENTRIES).map(entry),
  ];
  if (rules.length > MAX_ENTRIES) {
    const text = `其余 ${rules.length - MAX_ENTRIES} 个${kindWord}，打开筛选器查看`;
    nodes.push(createButton(text, "text-button scope-overflow", () => byId("project-filter").focus()));
  }
  return nodes;
}

function scopeEntry({ symbol, name, tooltip = [], active, choose }) {
  const entry = el(
    "button",
    { type: "button", class: "scope-entry", title: tooltip.join("\n") || false, onclick: choose },
    symbol,
    el("span", { class: "ellipsis" }, name),
  );
  entry.classList.toggle("active", active);
  return entry;
}

function everythingEntry() {
  const entry = scopeEntry({
    symbol: icon("layers"),
    name: "全部追踪内容",
    active: !state.query.project && !state.query.session_id,
    choose: () => actions.filterProject(""),
  });
  entry.classList.add("all-projects");
  return entry;
}

function projectEntry(rule) {
  return scopeEntry({
    symbol: el("span", { class: "project-marker" }),
    name: rule.name,
    tooltip: [rule.path, windowLabel(rule)],
    active: rule.path === state.query.project,
    choose: () => actions.filterProject(rule.path),
  });
}

function conversationEntry(rule) {
  return scopeEntry({
    symbol: icon("chat"),
    name: rule.title || firstChars(rule.session_id, 12),
    tooltip: [rule.title, rule.session_id, windowLabel(rule)],
    active: rule.session_id === state.query.session_id,
    choose: () => actions.filterConversation(rule.session_id),
  });
}

function noTrackingNote() {
  return el(
    "div",
    { class: "scope-empty" },
    el("p", {}, "还没有开启追踪"),
    createButton("选择项目或对话", "text-button", actions.openSettings),
  );
}
