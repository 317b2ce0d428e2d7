// Opens the collection server's website in the user's browser.

import { invoke } from "./bridge.js";
import { showError, toast } from "./notices.js";
import { openSettings } from "./settings/dialog.js";
import { state } from "./state.js";

export function openDocument() {
  if (state.config?.server_url) invoke("open_document").catch(showError);
  else openSettings();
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
