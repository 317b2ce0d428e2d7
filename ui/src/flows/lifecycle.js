// The page's start, its rests while the window is hidden, and its end.

import { DEMO, invoke } from "../backend/bridge.js";
import { normalizeConfig } from "../model/config.js";
import { state } from "../model/state.js";
import { renderConfig, showDemoBanner } from "../views/frame.js";
import { showError } from "../views/notices.js";
import { showListPlaceholders, showListUnavailable } from "../views/queue/list.js";
import { showRuntime } from "../views/status-bar.js";
import { loadList } from "./list.js";
import { refreshRuntime, schedulePoll } from "./runtime.js";
import { refreshUpdateStatus, scheduleUpdatePoll } from "./update-status.js";

export async function boot() {
  if (DEMO) showDemoBanner();
  showListPlaceholders();
  refreshUpdateStatus();
  try {
    state.config = normalizeConfig(await invoke("get_config"));
    renderConfig();
    // In this order, so that the next poll notices any work that ends after the list was read.
    await refreshRuntime();
    await loadList();
    schedulePoll();
  } catch (error) {
    showError(error);
    showRuntime("未连接到本机应用", "warn");
    showListUnavailable(error);
  }
}

/** A hidden page polls nothing, so a page that is shown again has to catch up. */
export function handleVisibilityChange() {
  schedulePoll();
  scheduleUpdatePoll();
  if (document.hidden) return;
  refreshRuntime();
  refreshUpdateStatus();
}

export function handleUnload() {
  state.closed = true;
  for (const timer of [state.searchTimer, state.toastTimer, state.updateTimer]) clearTimeout(timer);
  clearInterval(state.pollTimer);
  state.selected.clear();
  state.detail = null;
  state.draft = null;
  state.page.items = [];
}
