// Reads the latest upload runs.

import { invoke } from "../backend/bridge.js";
import { renderHistory, setHistoryLoading, showHistoryFailure } from "../views/history.js";

export async function loadHistory() {
  setHistoryLoading(true);
  try {
    renderHistory(await invoke("upload_history"));
  } catch (error) {
    showHistoryFailure(error);
  } finally {
    setHistoryLoading(false);
  }
}
