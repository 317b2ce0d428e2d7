// The controls that shape the list's query: scope, status, search and page.

import { enabledRules } from "../config.js";
import { byId, el, onClick } from "../dom.js";
import { state } from "../state.js";
import { bindTabs, markTabs } from "../widgets.js";
import { forgetDetailChoice } from "./detail.js";
import { renderConfig, setView } from "./frame.js";
import { loadFirstPage, loadList } from "./queue.js";

const SEARCH_DELAY_MS = 250;

// A scope is one text, so that it can be the value of an option: empty, or one of these prefixes and a key.
const PROJECT = "project:";
const SESSION = "session:";

function filterScope(scope) {
  const keyAfter = (prefix) => (scope.startsWith(prefix) ? scope.slice(prefix.length) : "");
  state.query.project = keyAfter(PROJECT);
  state.query.session_id = keyAfter(SESSION);
  if (state.view === "history") {
    forgetDetailChoice();
    setView("queue");
  }
  renderConfig();
  loadFirstPage();
}

export const filterProject = (path) => filterScope(path && PROJECT + path);

export const filterConversation = (sessionId) => filterScope(SESSION + sessionId);

/** The enabled rule that the scope filter names, if any. */
export function filteredRule() {
  const { projects, conversations } = enabledRules(state.config);
  const { project, session_id } = state.query;
  return session_id
    ? conversations.find((rule) => rule.session_id === session_id)
    : projects.find((rule) => rule.path === project);
}

export function dropUntrackedFilter() {
  if (!filteredRule()) Object.assign(state.query, { project: "", session_id: "" });
}

export function renderScopeFilter() {
  const { projects, conversations } = enabledRules(state.config);
  const chosen = filteredRule();
  const option = (rule, text, value) => el("option", { value, selected: rule === chosen }, text);
  const group = (label, options) => (options.length > 0 ? [el("optgroup", { label }, ...options)] : []);
  const projectOptions = projects.map((rule) => option(rule, rule.name, PROJECT + rule.path));
  const conversationOptions = conversations.map((rule) =>
    option(rule, rule.title || rule.session_id, SESSION + rule.session_id),
  );
  byId("project-filter").replaceChildren(
    el("option", { value: "" }, "全部追踪内容"),
    ...group("项目", projectOptions),
    ...group("单个对话", conversationOptions),
  );
}

export function filterStatus(status) {
  state.query.status = status;
  markTabs("status-tabs", (tab) => tab.dataset.status === status);
  loadFirstPage();
}

function applySearch() {
  state.query.search = byId("search-input").value.trim();
  loadFirstPage();
}

export function clearSearch() {
  byId("search-input").value = "";
  applySearch();
}

function turnPage(step) {
  if (state.query.page + step < 1) return;
  state.query.page += step;
  loadList();
}

export function bindFilters() {
  byId("project-filter").addEventListener("change", (event) => filterScope(event.target.value));
  bindTabs("status-tabs", (tab) => filterStatus(tab.dataset.status));
  byId("search-input").addEventListener("input", () => {
    clearTimeout(state.searchTimer);
    state.searchTimer = setTimeout(applySearch, SEARCH_DELAY_MS);
  });
  onClick("page-previous", () => turnPage(-1));
  onClick("page-next", () => turnPage(1));
}
