// Wires the page up and starts it. Views call one another freely, so no other module does work on import.

import { bindActions } from "./actions.js";
import { DEMO, invoke } from "./bridge.js";
import { normalizeConfig } from "./config.js";
import { byId, setShown, setText } from "./dom.js";
import { ignoreRepeatedGestures } from "./gestures.js";
import { setIcon } from "./icons.js";
import { bindNotices, showError } from "./notices.js";
import { refreshRuntime, schedulePoll, showRuntime } from "./runtime.js";
import { bindSettings, openSettings } from "./settings/dialog.js";
import { state } from "./state.js";
import { bindUpdateControls } from "./updates/controls.js";
import { refreshUpdateStatus, scheduleUpdatePoll } from "./updates/polling.js";
import { bindFilters } from "./views/filters.js";
import { bindFrame, renderConfig } from "./views/frame.js";
import { bindHistory } from "./views/history.js";
import { loadList, showListPlaceholders, showListUnavailable } from "./views/queue.js";
import { bindSelection } from "./views/selection.js";

async function boot() {
  setShown("demo-banner", DEMO);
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

function handleShortcut(event) {
  const typing = document.activeElement?.matches("input, textarea, select");
  if (event.key === "," && (event.metaKey || event.ctrlKey)) {
    event.preventDefault();
    openSettings();
  } else if (event.key === "/" && !typing && !byId("settings-dialog").open) {
    event.preventDefault();
    byId("search-input").focus();
  }
}

/** A hidden page polls nothing, so a page that is shown again has to catch up. */
function handleVisibilityChange() {
  schedulePoll();
  scheduleUpdatePoll();
  if (document.hidden) return;
  refreshRuntime();
  refreshUpdateStatus();
}

function handleUnload() {
  state.closed = true;
  for (const timer of [state.searchTimer, state.toastTimer, state.updateTimer]) clearTimeout(timer);
  clearInterval(state.pollTimer);
  state.selected.clear();
  state.detail = null;
  state.draft = null;
  state.page.items = [];
}

for (const element of document.querySelectorAll("[data-icon]")) setIcon(element, element.dataset.icon);
if (!navigator.platform.includes("Mac")) setText("settings-shortcut", "Ctrl ,");

ignoreRepeatedGestures();
bindNotices();
bindFrame();
bindFilters();
bindSelection();
bindHistory();
bindActions();
bindSettings();
bindUpdateControls();
document.addEventListener("keydown", handleShortcut);
document.addEventListener("visibilitychange", handleVisibilityChange);
window.addEventListener("pagehide", handleUnload);

boot();
