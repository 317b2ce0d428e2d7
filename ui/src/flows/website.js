// Opens the collection server's website in the user's browser.

import { DEMO, invoke } from "../backend/bridge.js";
import { state } from "../model/state.js";
import { showError, toast } from "../views/notices.js";
import { openSettings } from "./settings.js";

export async function openDocument() {
  if (!state.config?.server_url) {
    openSettings();
    return;
  }
  try {
    await invoke("open_document");
    if (DEMO) toast("演示模式不会打开或访问真实网站。", "info");
  } catch (error) {
    showError(error);
  }
}

/** The prompt keeps its status for now: a withdrawal arrives with a later sync. */
export async function openWithdrawal(id) {
  try {
    await invoke("open_withdrawal", { id });
    toast("已打开网站，请登录本人账号并确认撤回。", "info");
  } catch (error) {
    showError(error);
  }
}
