// Checks the form, saves it, and scans the new scope.

import { scan } from "../actions.js";
import { invoke } from "../bridge.js";
import {
  canSync,
  DEFAULT_WINDOW_HOURS,
  MAX_WINDOW_HOURS,
  normalizeConfig,
  validWindow,
  windowHours,
} from "../config.js";
import { byId, setEnabled } from "../dom.js";
import { message } from "../format.js";
import { toast } from "../notices.js";
import { state } from "../state.js";
import { asciiLower, codePoints } from "../text.js";
import { checkNewServer } from "../updates/controls.js";
import { renderUpdate } from "../updates/render.js";
import { renderConfig } from "../views/frame.js";
import { closeSettings, fieldText, showSettingsMessage } from "./dialog.js";
import { ruleName } from "./kinds.js";

const MAX_KEYWORDS = 200;
const MAX_KEYWORD_CHARS = 128;

export async function saveSettings() {
  if (state.settingsBusy || !state.draft) return;
  try {
    await storeConfig(readForm(state.draft));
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
  setEnabled("save-settings", !busy);
  renderUpdate();
}

/** The configuration to send. Throws the first objection; the draft is left as it is either way. */
function readForm(draft) {
  if (!fieldText("codex-home")) throw new Error("请填写 Codex 数据目录。");
  const config = {
    ...draft,
    codex_home: fieldText("codex-home"),
    projects: draft.projects.map((rule) => ({ path: rule.path, name: rule.name, ...tracking(rule) })),
    conversations: draft.conversations.map((rule) => ({
      session_id: rule.session_id,
      title: rule.title,
      ...tracking(rule),
    })),
    excluded_keywords: parseKeywords(byId("excluded-keywords").value),
    server_url: fieldText("server-url"),
    // Empty tells the back end to keep the token it has.
    collector_token: fieldText("collector-token"),
    auto_install_updates: byId("auto-install-updates").checked,
  };
  return { ...config, auto_upload: canSync(config), start_at_login: canSync(config) };
}

/** A half-typed look-back holds the save up only where it would take effect. */
function tracking(rule) {
  const hours = windowHours(rule);
  if (validWindow(hours)) return { enabled: rule.enabled, lookback_hours: hours };
  if (!rule.enabled) return { enabled: false, lookback_hours: DEFAULT_WINDOW_HOURS };
  throw new Error(`“${ruleName(rule)}”的自定义小时数须为 1–${MAX_WINDOW_HOURS} 的整数，或选择全部历史。`);
}

/** One keyword a line. Of those that differ only in the case of A to Z, the first is kept as it was typed. */
function parseKeywords(text) {
  const keywords = new Map();
  for (const line of text.split("\n")) {
    const keyword = line.trim();
    if (codePoints(keyword).length > MAX_KEYWORD_CHARS) {
      throw new Error(`每个关键词最多 ${MAX_KEYWORD_CHARS} 个字符，请缩短后保存。`);
    }
    if (keyword && !keywords.has(asciiLower(keyword))) keywords.set(asciiLower(keyword), keyword);
  }
  if (keywords.size > MAX_KEYWORDS) throw new Error(`最多可设置 ${MAX_KEYWORDS} 个不同的关键词。`);
  return [...keywords.values()];
}
