// The connection check. It tests the saved address and the stored token, never what is in the form.

import { invoke } from "../bridge.js";
import { setEnabled } from "../dom.js";
import { message } from "../format.js";
import { state } from "../state.js";
import { loadList } from "../views/queue.js";
import { setFeedback } from "../widgets.js";
import { fieldText } from "./dialog.js";

const showStatus = (text, tone) => setFeedback("server-status", text, tone);

/** For a dialog being opened. A check begun in an earlier opening may still be running. */
export function resetConnectionCheck() {
  showStatus(state.connectionBusy ? "正在检查服务端连接…" : "先保存服务地址和令牌，再检查连接。", "hint");
}

function setConnectionBusy(busy) {
  state.connectionBusy = busy;
  setEnabled("check-server-button", !busy);
}

export async function checkServer() {
  if (state.connectionBusy || !state.config) return;
  if (fieldText("server-url") !== state.config.server_url || fieldText("collector-token")) {
    showStatus("请先保存新的服务地址或令牌，再检查连接。", "error");
    return;
  }
  setConnectionBusy(true);
  showStatus("正在检查服务地址和个人令牌…", "hint");
  try {
    const check = await invoke("check_server");
    showStatus(check.message, "hint");
    // The check binds the account, whose receipts and withdrawals can change what status a prompt has.
    await loadList({ placeholders: false });
    showStatus(check.message, check.available && check.authenticated ? "success" : "error");
  } catch (error) {
    showStatus(message(error), "error");
  } finally {
    setConnectionBusy(false);
  }
}
