// What the user can do about updates.

import { invoke } from "../backend/bridge.js";
import { state } from "../model/state.js";
import { updateCheckAllowed, updateInstallAllowed, updateRequired } from "../model/updates.js";
import { toast } from "../views/notices.js";
import { settingsOpen } from "../views/settings/dialog.js";
import { lockAutoInstall, renderUpdate, showUpdateDialog } from "../views/updates.js";
import { applyUpdate, refreshUpdateStatus, scheduleUpdatePoll, showUpdateError } from "./update-status.js";

export function openUpdates() {
  showUpdateDialog();
  refreshUpdateStatus();
}

async function requestUpdate(command) {
  state.updateActionBusy = true;
  state.updateVersion += 1;
  state.updateError = "";
  renderUpdate();
  try {
    applyUpdate(await invoke(command));
  } catch (error) {
    showUpdateError(error);
  } finally {
    state.updateActionBusy = false;
    renderUpdate();
    scheduleUpdatePoll();
  }
}

export function checkForUpdates() {
  if (!state.closed && updateCheckAllowed()) requestUpdate("check_update");
}

export function installUpdate() {
  if (!updateInstallAllowed()) return;
  // The restart would throw unsaved settings away.
  if (settingsOpen()) showUpdateError("请先保存或取消设置，再安装并重启。");
  else requestUpdate("install_update");
}

/** Updates come from the collection server, so what the former one said no longer counts. */
export function checkNewServer() {
  state.update = null;
  state.updateVersion += 1;
  state.dismissedUpdateVersion = null;
  renderUpdate();
  checkForUpdates();
}

export function dismissUpdate() {
  if (updateRequired()) return;
  state.dismissedUpdateVersion = state.update?.latest_version;
  renderUpdate();
}

export async function setAutoInstall(enabled) {
  lockAutoInstall();
  try {
    await invoke("set_auto_install_updates", { enabled });
    for (const config of [state.config, state.draft].filter(Boolean)) config.auto_install_updates = enabled;
    toast(enabled ? "已开启空闲自动安装更新" : "已关闭自动安装，仍会每天检查更新");
    renderUpdate();
  } catch (error) {
    showUpdateError(error);
  }
}
