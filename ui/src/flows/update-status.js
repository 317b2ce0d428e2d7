// Keeps the update status fresh.

import { invoke } from "../backend/bridge.js";
import { message } from "../base/format.js";
import { state } from "../model/state.js";
import { updateActive, updatePhase } from "../model/updates.js";
import { renderUpdate, updateDialogOpen } from "../views/updates.js";

const ACTIVE_POLL_MS = 1000;
const DIALOG_POLL_MS = 3000;

export function refreshUpdateStatus() {
  if (!state.closed) state.updateStatusRequest ??= readUpdateStatus();
  return state.updateStatusRequest;
}

async function readUpdateStatus() {
  const version = state.updateVersion;
  try {
    const status = await invoke("update_status");
    if (version === state.updateVersion) applyUpdate(status);
  } catch (error) {
    if (version === state.updateVersion) showUpdateError(error);
  } finally {
    state.updateStatusRequest = null;
    scheduleUpdatePoll();
  }
}

export function applyUpdate(status) {
  if (state.closed || !status) return;
  state.update = status;
  state.updateError = "";
  renderUpdate();
  scheduleUpdatePoll();
}

/** Update failures belong in the dialog, not in the page's error banner. The last status stays on screen. */
export function showUpdateError(reason) {
  state.updateError = message(reason);
  renderUpdate();
}

/** With nothing to watch closely, no timer is set: the status is then read along with the runtime poll. */
export function scheduleUpdatePoll() {
  clearTimeout(state.updateTimer);
  if (state.closed || document.hidden) return;
  // While the phase is idle, the application's start-up check is still to come.
  const changing = updatePhase() === "idle" || updateActive();
  if (changing || updateDialogOpen()) {
    state.updateTimer = setTimeout(refreshUpdateStatus, changing ? ACTIVE_POLL_MS : DIALOG_POLL_MS);
  }
}
