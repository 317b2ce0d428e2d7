// Opens and closes the settings dialog. Edits go into `state.draft` and reach the back end only when saved.

import { DEFAULT_SERVER_URL, normalizeConfig } from "../config.js";
import { byId, onClick } from "../dom.js";
import { toast } from "../notices.js";
import { state } from "../state.js";
import { setFeedback } from "../widgets.js";
import { bindCandidates } from "./candidates.js";
import { checkServer, resetConnectionCheck } from "./connection.js";
import { bindPickers, resetPickers } from "./picker.js";
import { saveSettings } from "./save.js";

/** The footer's message line. */
export const showSettingsMessage = (text, tone = "plain") => setFeedback("settings-message", text, tone);

export const fieldText = (id) => byId(id).value.trim();

/** Starts a fresh draft, even when the dialog is open already. */
export function openSettings() {
  if (!state.config) {
    toast("配置尚未读取，请重新打开应用。", "info");
    return;
  }
  // Shown first: while hidden, the dialog and its lists cannot be scrolled back to their tops.
  const dialog = byId("settings-dialog");
  if (!dialog.open) dialog.showModal();
  dialog.querySelector(".dialog-body").scrollTop = 0;
  state.draft = normalizeConfig(structuredClone(state.config));
  fillForm(state.draft);
  resetPickers();
  resetConnectionCheck();
  showSettingsMessage("修改保存后生效");
}

function fillForm(draft) {
  byId("codex-home").value = draft.codex_home;
  byId("excluded-keywords").value = draft.excluded_keywords.join("\n");
  byId("auto-install-updates").checked = draft.auto_install_updates;
  Object.assign(byId("server-url"), { value: draft.server_url, placeholder: DEFAULT_SERVER_URL });
  Object.assign(byId("collector-token"), {
    value: "",
    placeholder: draft.token_configured ? "已保存，留空保持不变" : "从网站“我的账号”复制个人采集令牌",
  });
}

export function closeSettings() {
  if (state.settingsBusy) return;
  byId("settings-dialog").close();
  dropDraft();
}

/** A typed token must not outlive the edit. */
function dropDraft() {
  state.draft = null;
  byId("collector-token").value = "";
}

export function bindSettings() {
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
  byId("settings-form").addEventListener("submit", (event) => {
    event.preventDefault();
    saveSettings();
  });
  onClick("check-server-button", checkServer);
  bindPickers();
  bindCandidates();
}
