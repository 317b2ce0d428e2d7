// The two ways in which a rule gets into the draft: typed in by hand, or discovered in the Codex folder.

import { invoke } from "../bridge.js";
import { DEFAULT_WINDOW_HOURS } from "../config.js";
import { byId, onClick, setEnabled } from "../dom.js";
import { message } from "../format.js";
import { state } from "../state.js";
import { firstChars, lastComponent } from "../text.js";
import { fieldText, showSettingsMessage } from "./dialog.js";
import { KINDS } from "./kinds.js";
import { renderConversationPicker, renderProjectPicker, resetPicker } from "./picker.js";

/** Begins at a root, the home folder or a drive letter. */
const FULL_PATH = /^(~|[A-Za-z]:)?[/\\]/;
const SESSION_ID = /^[\w-]{1,256}$/;

const newRule = (fields, enabled) => ({ ...fields, enabled, lookback_hours: DEFAULT_WINDOW_HOURS });

function addProject(field) {
  const path = field.value.trim().replace(/[/\\]+$/, "");
  if (!path) {
    field.focus();
  } else if (!FULL_PATH.test(path)) {
    showSettingsMessage("请填写完整项目路径，例如 /Users/me/Project 或 C:\\Project。", "error");
  } else {
    track("projects", { path, name: lastComponent(path) ?? path });
    showSettingsMessage("项目已加入白名单，保存后生效。");
  }
}

function addConversation(field) {
  const id = field.value.trim();
  if (!id) {
    field.focus();
  } else if (!SESSION_ID.test(id)) {
    showSettingsMessage("请粘贴对话 ID，不要填写分享链接、空格或路径。", "error");
  } else {
    track("conversations", { session_id: id, title: `对话 ${firstChars(id, 12)}` });
    showSettingsMessage("对话已加入追踪，保存后将按所选范围补扫。");
  }
}

/** Enables the draft's rule with that key, or puts a new one on top. */
function track(kind, fields) {
  const { key } = KINDS[kind];
  const known = state.draft[kind].find((rule) => rule[key] === fields[key]);
  if (known) known.enabled = true;
  else state.draft[kind].unshift(newRule(fields, true));
  resetPicker(kind);
}

function discover() {
  runDiscovery("projects", {
    command: "discover_projects",
    refusal: "请先保存新的 Codex 目录，再点击“发现项目”。",
    progress: "正在读取本机项目，稍候…",
    outcome: (count) => `发现 ${count} 个项目。勾选允许同步的项目，再保存设置。`,
    merge: mergeProjects,
  });
}

function mergeProjects(found) {
  const rules = new Map(state.draft.projects.map((rule) => [rule.path, rule]));
  for (const project of found) {
    if (!rules.has(project.path)) rules.set(project.path, newRule(project, false));
  }
  state.draft.projects = [...rules.values()];
  renderProjectPicker();
}

function discoverConversations() {
  runDiscovery("conversations", {
    command: "discover_conversations",
    refusal: "请先保存新的 Codex 目录，再发现对话。",
    progress: "正在发现本机对话，只读取标题和会话信息…",
    outcome: (count) => `发现 ${count} 个对话。搜索覆盖全部候选，每页显示最多 100 个。`,
    merge: mergeConversations,
  });
}

function mergeConversations(found) {
  const rules = new Map(state.draft.conversations.map((rule) => [rule.session_id, rule]));
  for (const conversation of found) {
    const known = rules.get(conversation.session_id);
    if (known) Object.assign(known, conversation, { title: conversation.title || known.title });
    else rules.set(conversation.session_id, newRule(conversation, false));
  }
  state.draft.conversations = [...rules.values()].sort(newestFirst);
  renderConversationPicker(1);
}

function newestFirst({ updated_at: left = "" }, { updated_at: right = "" }) {
  return Number(left < right) - Number(left > right);
}

async function runDiscovery(kind, { command, refusal, progress, outcome, merge }) {
  const { draft } = state;
  if (!draft || state.settingsBusy) return;
  // The back end searches the saved folder, which is not the one that the user is looking at.
  if (fieldText("codex-home") !== state.config.codex_home) {
    showSettingsMessage(refusal, "error");
    return;
  }
  const { ids } = KINDS[kind];
  const hint = byId(ids.hint);
  setEnabled(ids.discover, false);
  hint.textContent = progress;
  try {
    const found = await invoke(command);
    if (state.draft !== draft) return;
    merge(found);
    hint.textContent = outcome(found.length);
  } catch (error) {
    hint.textContent = message(error);
  } finally {
    setEnabled(ids.discover, true);
  }
}

function bindKind({ ids }, add, search) {
  const field = byId(ids.addField);
  onClick(ids.discover, search);
  onClick(ids.addButton, () => add(field));
  field.addEventListener("keydown", (event) => {
    // An input method uses Enter to confirm what is being composed.
    if (event.key !== "Enter" || event.isComposing) return;
    event.preventDefault();
    add(field);
  });
}

export function bindCandidates() {
  bindKind(KINDS.projects, addProject, discover);
  bindKind(KINDS.conversations, addConversation, discoverConversations);
}
