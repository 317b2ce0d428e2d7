// The settings dialog as a whole.

import { state } from "../../model/state.js";
import { byId, onClick } from "../../widgets/dom.js";
import { fillForm, showServerStatus, showSettingsMessage } from "./form.js";
import { bindManualEntry } from "./manual-entry.js";
import { bindPickers, resetPickers } from "./picker.js";

export function bindSettings(actions) {
  bindClosing(actions);
  bindPickers(actions);
  bindManualEntry();
  onClick("check-server-button", actions.checkServer);
  onClick("settings-open-website", actions.openDocument);
  const form = byId("settings-form");
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    actions.saveSettings();
  });
  // A form saves on Enter in a text field. Engines do the same on a tick box or a choice, where the user is still
  // choosing, and a save then starts uploading what was half chosen. A button keeps its own Enter.
  form.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && !event.target.closest(ENTER_ACTS)) event.preventDefault();
  });
}

/** Where Enter does what the user means: typed text, a new line, or the button's action. */
const ENTER_ACTS = [
  "textarea",
  "button",
  ...["text", "search", "url", "password", "number", "email", "tel"].map((type) => `input[type=${type}]`),
].join(", ");

function bindClosing({ closeSettings, dropDraft }) {
  const dialog = byId("settings-dialog");
  onClick("close-settings", closeSettings);
  onClick("cancel-settings", closeSettings);
  dialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeSettings();
  });
  // A browser may not let the cancel event of a repeated Escape be refused. The key itself always can be.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && state.settingsBusy) event.preventDefault();
  });
  // A browser may close the dialog against our will. The event comes late, perhaps after the next opening.
  dialog.addEventListener("close", () => {
    if (!dialog.open) dropDraft();
  });
}

export const settingsOpen = () => byId("settings-dialog").open;

/** Shows the draft, with nothing left of an earlier one. */
export function showSettings() {
  // Shown first: while hidden, the dialog and its lists cannot be scrolled back to their tops.
  const dialog = byId("settings-dialog");
  if (!dialog.open) dialog.showModal();
  dialog.querySelector(".dialog-body").scrollTop = 0;
  fillForm(state.draft);
  resetPickers();
  // A check begun in an earlier opening may still be running.
  showServerStatus(state.connectionBusy ? "正在检查服务端连接…" : "先保存服务地址和令牌，再检查连接。", "hint");
  showSettingsMessage("修改保存后生效");
}

export const hideSettings = () => byId("settings-dialog").close();
