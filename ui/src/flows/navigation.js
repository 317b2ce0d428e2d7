// Where the user looks: the main view, and the list's filters and page.

import { conversationScope, projectScope, setScope } from "../model/scope.js";
import { state } from "../model/state.js";
import { renderConfig, renderView } from "../views/frame.js";
import { clearSearchField, renderStatusFilter } from "../views/queue/filters.js";
import { clearDetail, forgetDetailChoice, resumeDetail } from "./detail.js";
import { loadHistory } from "./history.js";
import { loadFirstPage, loadList } from "./list.js";
import { refreshRuntime } from "./runtime.js";

/** `view` is "queue" or "history". */
export function setView(view) {
  state.view = view;
  renderView();
  if (view === "history") {
    clearDetail();
    loadHistory();
  } else {
    resumeDetail();
    // The history may have shown an upload that the poll has not noticed yet.
    refreshRuntime();
  }
}

export function filterScope(scope) {
  setScope(scope);
  if (state.view === "history") {
    forgetDetailChoice();
    setView("queue");
  }
  renderConfig();
  loadFirstPage();
}

/** An empty path stands for all that is tracked. */
export const filterProject = (path) => filterScope(path && projectScope(path));

export const filterConversation = (sessionId) => filterScope(conversationScope(sessionId));

export function filterStatus(status) {
  state.query.status = status;
  renderStatusFilter();
  loadFirstPage();
}

export function filterSearch(text) {
  state.query.search = text;
  loadFirstPage();
}

export function clearSearch() {
  clearSearchField();
  filterSearch("");
}

export function turnPage(step) {
  if (state.query.page + step < 1) return;
  state.query.page += step;
  loadList();
}
