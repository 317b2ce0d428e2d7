// The status bar, and the poll through which the page notices the back end's own work: it sends no events.

import { invoke } from "./bridge.js";
import { setText } from "./dom.js";
import { dateTime, rowTime } from "./format.js";
import { state } from "./state.js";
import { refreshUpdateStatus } from "./updates/polling.js";
import { renderUpdate } from "./updates/render.js";
import { updateDetailAction } from "./views/detail-content.js";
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
    const reload = listIsStale(status);
    state.backgroundBusy = status.busy;
    state.lastRuntimeScan = status.last_scan;
    renderRuntime(status);
    if (reload && state.view === "queue") await loadList({ placeholders: false });
    refreshUpdateStatus();
  } catch {
    if (!state.busy) showRuntime("无法读取后台状态", "warn");
  } finally {
    state.pollInFlight = false;
  }
}

/** Reading the list clears the user's selection, so it happens only once work has ended since the last poll. */
function listIsStale(status) {
  if (state.busy || status.busy) return false;
  return state.backgroundBusy || (Boolean(state.lastRuntimeScan) && state.lastRuntimeScan !== status.last_scan);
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
