// Reads one page of the prompt list.

import { invoke } from "../backend/bridge.js";
import { tickedIds } from "../model/selection.js";
import { state } from "../model/state.js";
import { showError } from "../views/notices.js";
import { markListBusy, renderList, showListFailure, showListPlaceholders } from "../views/queue/list.js";
import { followList } from "./detail.js";

/**
 * Ends when the detail panel has followed. With placeholders the user starts afresh. Without, the list is brought up
 * to date in place: the old rows stay until the new ones are there, and ticks and an unchanged detail are kept.
 */
export async function loadList({ placeholders = true } = {}) {
  const version = ++state.listVersion;
  const superseded = () => version !== state.listVersion || state.closed;
  setLoading(true);
  if (placeholders) {
    state.selected.clear();
    dropRows();
    showListPlaceholders();
  }
  try {
    const page = await invoke("list_prompts", { query: { ...state.query } });
    if (superseded()) return;
    state.page = page;
    // The back end lowers a page that no longer exists, and paging must go on from the one shown.
    state.query.page = page.page;
    state.selected = new Set(tickedIds());
    state.listStale = false;
    setLoading(false);
    renderList();
    await followList({ keepUnchanged: !placeholders });
  } catch (error) {
    if (superseded()) return;
    setLoading(false);
    dropRows();
    showListFailure(error, () => loadList({ placeholders }));
    showError(error);
  }
}

export function loadFirstPage() {
  state.query.page = 1;
  return loadList();
}

/** For rows that leave the screen, so that nothing can be ticked or excluded unseen. */
function dropRows() {
  state.page.items = [];
}

function setLoading(loading) {
  state.loading = loading;
  markListBusy();
}
