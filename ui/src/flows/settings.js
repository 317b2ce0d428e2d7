// The settings dialog from opening to saving. Edits go into `state.draft` and reach the back end only when saved.

import { invoke } from "../backend/bridge.js";
import { message } from "../base/format.js";
import { normalizeConfig } from "../model/config.js";
import { configToSave } from "../model/draft.js";
import { state } from "../model/state.js";
import { renderConfig } from "../views/frame.js";
import { toast } from "../views/notices.js";
import { hideSettings, showSettings } from "../views/settings/dialog.js";
import {
  clearTokenField,
  readForm,
  showServerStatus,
  showSettingsMessage,
  updateSettingsButtons,
} from "../views/settings/form.js";
import { renderUpdate } from "../views/updates.js";
import { scan } from "./actions.js";
import { loadList } from "./list.js";
import { checkNewServer } from "./updates.js";

/** Starts a fresh draft, even when the dialog is open already. */
export function openSettings() {
  if (!state.config) {
    toast("配置尚未读取，请重新打开应用。", "info");
    return;
  }
  state.draft = normalizeConfig(structuredClone(state.config));
  showSettings();
}

export function closeSettings() {
  if (state.settingsBusy) return;
  hideSettings();
  dropDraft();
}

/** A typed token must not outlive the edit. */
export function dropDraft() {
  state.draft = null;
  clearTokenField();
}

/** Checks the form, saves it, and scans the new scope. */
export async function saveSettings() {
  if (state.settingsBusy || !state.draft) return;
  try {
    await storeConfig(configToSave(state.draft, readForm()));
  } catch (error) {
    showSettingsMessage(message(error), "error");
    return;
  }
  closeSettings();
  renderConfig();
  toast("设置已保存，正在按新范围补扫历史…", "info");
  state.query.page = 1;
  await scan({ afterSave: true });
}

async function storeConfig(config) {
  const formerServer = state.config.server_url;
  setSettingsBusy(true);
  showSettingsMessage("正在保存…");
  try {
    state.config = normalizeConfig(await invoke("save_config", { config }));
    if (state.config.server_url !== formerServer) checkNewServer();
  } finally {
    setSettingsBusy(false);
  }
}

function setSettingsBusy(busy) {
  state.settingsBusy = busy;
  updateSettingsButtons();
  renderUpdate();
}

/** Tests the saved address and the stored token, never what is in the form. */
export async function checkServer() {
  if (state.connectionBusy || !state.config) return;
  const { server_url, collector_token } = readForm();
  if (server_url !== state.config.server_url || collector_token) {
    showServerStatus("请先保存新的服务地址或令牌，再检查连接。", "error");
    return;
  }
  setConnectionBusy(true);
  showServerStatus("正在检查服务地址和个人令牌…", "hint");
  try {
    const check = await invoke("check_server");
    showServerStatus(check.message, "hint");
    // The check binds the account, whose receipts and withdrawals can change what status a prompt has.
    await loadList({ placeholders: false });
    showServerStatus(check.message, check.available && check.authenticated ? "success" : "error");
  } catch (error) {
    showServerStatus(message(error), "error");
  } finally {
    setConnectionBusy(false);
  }
}

function setConnectionBusy(busy) {
  state.connectionBusy = busy;
  updateSettingsButtons();
}
