// The status bar, and the poll through which the page notices the back end's own work: it sends no events.

import { invoke } from "./bridge.js";
import { setText } from "./dom.js";
import { dateTime, rowTime } from "./format.js";
import { state } from "./state.js";
import { refreshUpdateStatus } from "./updates/polling.js";
import { renderUpdate } from "./updates/render.js";
import { updateDetailAction } from "./views/detail-content.js";
import { loadHistory } from "./views/history.js";
import { loadList } from "./views/queue.js";
import { setStatusDot } from "./widgets.js";

const POLL_MS = 30_000;

export function showRuntime(text, look) {
  setText("runtime-message", text);
  setStatusDot("runtime-dot", look);
}

/** Brings every control that waits for a scan or an upload in line with the busy marks. */
export function renderBusy() {
  renderUpdate();
  updateDetailAction();
}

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
    renderRuntime(status);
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

function renderRuntime({ busy, message, last_scan, next_upload }) {
  // An action of this page keeps its own progress line until it ends.
  if (!state.busy) {
    showRuntime(message || (busy ? "正在后台处理…" : "后台就绪，预览保存在本机"), busy ? "busy" : "on");
    renderBusy();
  }
  setText("last-scan", last_scan ? `上次扫描 ${rowTime(last_scan)}` : "尚未扫描");
  if (next_upload && state.config?.auto_upload) setText("schedule-description", `下次 ${dateTime(next_upload)}`);
}
