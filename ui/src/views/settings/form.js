// The settings dialog's plain fields, and its two lines of feedback.

import { DEFAULT_SERVER_URL } from "../../model/config.js";
import { state } from "../../model/state.js";
import { setFeedback } from "../../widgets/controls.js";
import { byId, fieldText, setEnabled } from "../../widgets/dom.js";

export function fillForm(draft) {
  byId("codex-home").value = draft.codex_home;
  byId("excluded-keywords").value = draft.excluded_keywords.join("\n");
  byId("auto-install-updates").checked = draft.auto_install_updates;
  Object.assign(byId("server-url"), { value: draft.server_url, placeholder: DEFAULT_SERVER_URL });
  Object.assign(byId("collector-token"), {
    value: "",
    placeholder: draft.token_configured ? "已保存，留空保持不变" : "从网站“我的账号”复制个人采集令牌",
  });
}

export function readForm() {
  return {
    codex_home: fieldText("codex-home"),
    keywordLines: byId("excluded-keywords").value,
    auto_install_updates: byId("auto-install-updates").checked,
    server_url: fieldText("server-url"),
    // Empty tells the back end to keep the token it has.
    collector_token: fieldText("collector-token"),
  };
}

export function clearTokenField() {
  byId("collector-token").value = "";
}

/** The line in the footer. */
export const showSettingsMessage = (text, tone = "plain") => setFeedback("settings-message", text, tone);

/** The line under the server's fields. */
export const showServerStatus = (text, tone) => setFeedback("server-status", text, tone);

export function updateSettingsButtons() {
  setEnabled("save-settings", !state.settingsBusy);
  setEnabled("check-server-button", !state.connectionBusy);
}
