// The controls that shape the list's query: scope, status, search and page.

import { enabledRules } from "../../model/config.js";
import { conversationScope, filteredRule, projectScope } from "../../model/scope.js";
import { state } from "../../model/state.js";
import { bindTabs, markTabs } from "../../widgets/controls.js";
import { byId, el, fieldText, onClick, onTyped } from "../../widgets/dom.js";

const SEARCH_DELAY_MS = 250;

export function bindFilters({ filterScope, filterStatus, filterSearch, turnPage }) {
  byId("project-filter").addEventListener("change", (event) => filterScope(event.target.value));
  bindTabs("status-tabs", (tab) => filterStatus(tab.dataset.status));
  const search = () => {
    state.searchTimer = null;
    filterSearch(fieldText("search-input"));
  };
  // A search still due when an input method begins would read the text half composed.
  const holdSearch = () => {
    clearTimeout(state.searchTimer);
    const due = state.searchTimer !== null;
    state.searchTimer = null;
    return due;
  };
  onTyped(
    byId("search-input"),
    () => {
      holdSearch();
      state.searchTimer = setTimeout(search, SEARCH_DELAY_MS);
    },
    { composing: holdSearch },
  );
  onClick("page-previous", () => turnPage(-1));
  onClick("page-next", () => turnPage(1));
}

export function renderStatusFilter() {
  markTabs("status-tabs", (tab) => tab.dataset.status === state.query.status);
}

export function clearSearchField() {
  byId("search-input").value = "";
}

export function renderScopeFilter() {
  const { projects, conversations } = enabledRules(state.config);
  const chosen = filteredRule();
  const option = (rule, text, value) => el("option", { value, selected: rule === chosen }, text);
  const group = (label, options) => (options.length > 0 ? [el("optgroup", { label }, ...options)] : []);
  const projectOptions = projects.map((rule) => option(rule, rule.name, projectScope(rule.path)));
  const conversationOptions = conversations.map((rule) =>
    option(rule, rule.title || rule.session_id, conversationScope(rule.session_id)),
  );
  byId("project-filter").replaceChildren(
    el("option", { value: "" }, "全部追踪内容"),
    ...group("项目", projectOptions),
    ...group("单个对话", conversationOptions),
  );
}
