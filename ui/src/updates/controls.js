// What the user can do about updates.

import { invoke } from "../bridge.js";
import { byId, onClick, setEnabled } from "../dom.js";
import { toast } from "../notices.js";
import { state } from "../state.js";
import { applyUpdate, refreshUpdateStatus, scheduleUpdatePoll, showUpdateError } from "./polling.js";
import { renderUpdate } from "./render.js";
import { updateCheckAllowed, updateInstallAllowed, updateRequired } from "./status.js";

function openUpdates() {
  const dialog = byId("update-dialog");
  if (!dialog.open) dialog.showModal();
  renderUpdate();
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

function checkForUpdates() {
  if (!state.closed && updateCheckAllowed()) requestUpdate("check_update");
}

function installUpdate() {
  if (!updateInstallAllowed()) return;
  // The restart would throw unsaved settings away.
  if (byId("settings-dialog").open) showUpdateError("请先保存或取消设置，再安装并重启。");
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

function dismissUpdate() {
  if (updateRequired()) return;
  state.dismissedUpdateVersion = state.update?.latest_version;
  renderUpdate();
}

async function setAutoInstall(enabled) {
  setEnabled("update-auto-install", false);
  try {
    await invoke("set_auto_install_updates", { enabled });
    for (const config of [state.config, state.draft].filter(Boolean)) config.auto_install_updates = enabled;
    toast(enabled ? "已开启空闲自动安装更新" : "已关闭自动安装，仍会每天检查更新");
    renderUpdate();
  } catch (error) {
    showUpdateError(error);
  }
}

export function bindUpdateControls() {
  const dialog = byId("update-dialog");
  onClick("open-updates", openUpdates);
  onClick("upgrade-action", openUpdates);
  onClick("upgrade-later", dismissUpdate);
  onClick("close-updates", () => dialog.close());
  onClick("check-updates", checkForUpdates);
  onClick("install-update", installUpdate);
  byId("update-auto-install").addEventListener("change", (event) => setAutoInstall(event.target.checked));
  dialog.addEventListener("close", scheduleUpdatePoll);
}
