// Reads the latest upload runs.

import { invoke } from "../backend/bridge.js";
import { state } from "../model/state.js";
import { renderHistory, setHistoryLoading, showHistoryFailure } from "../views/history.js";

/** Work in the background asks again while a read runs, and the earlier answer may be the later to come. */
export async function loadHistory() {
  const version = ++state.historyVersion;
  const latest = () => version === state.historyVersion && !state.closed;
  setHistoryLoading(true);
  try {
    const runs = await invoke("upload_history");
    if (latest()) renderHistory(runs);
  } catch (error) {
    if (latest()) showHistoryFailure(error);
  } finally {
    if (latest()) setHistoryLoading(false);
  }
}
