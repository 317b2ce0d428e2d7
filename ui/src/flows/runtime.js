// The poll through which the page notices the back end's own work: it sends no events.

import { invoke } from "../backend/bridge.js";
import { state } from "../model/state.js";
import { renderBusy } from "../views/frame.js";
import { showNextUpload } from "../views/sidebar.js";
import { showLastScan, showRuntime } from "../views/status-bar.js";
import { loadHistory } from "./history.js";
import { loadList } from "./list.js";
import { refreshUpdateStatus } from "./update-status.js";

const POLL_MS = 30_000;

export function schedulePoll() {
  clearInterval(state.pollTimer);
  if (!document.hidden && !state.closed) state.pollTimer = setInterval(refreshRuntime, POLL_MS);
}

export async function refreshRuntime() {
  if (state.pollInFlight || state.closed || document.hidden) return;
  state.pollInFlight = true;
  try {
    const status = await invoke("runtime_status");
    if (state.closed) return;
    state.listStale = listIsStale(status);
    state.backgroundBusy = status.busy;
    state.lastRuntimeScan = status.last_scan;
    showStatus(status);
    if (state.listStale && !state.busy && !status.busy) await reloadViews();
    refreshUpdateStatus();
  } catch {
    if (!state.busy) showRuntime("无法读取后台状态", "warn");
  } finally {
    state.pollInFlight = false;
  }
}

/** Whether the back end has worked since the list was read. Every upload begins with a scan. */
export function listIsStale(status) {
  const worked = state.backgroundBusy || state.lastRuntimeScan !== status.last_scan;
  return state.listStale || (worked && state.listVersion > 0);
}

/** The list is read behind the history too: the counts in the frame come from it, and the user will come back. */
export async function reloadViews() {
  await loadList({ placeholders: false });
  if (state.view === "history") await loadHistory();
}

function showStatus({ busy, message, last_scan, next_upload }) {
  // An action of this page keeps its own progress line until it ends.
  if (!state.busy) {
    showRuntime(message || (busy ? "正在后台处理…" : "后台就绪，预览保存在本机"), busy ? "busy" : "on");
    renderBusy();
  }
  showLastScan(last_scan);
  if (next_upload && state.config?.auto_upload) showNextUpload(next_upload);
}
