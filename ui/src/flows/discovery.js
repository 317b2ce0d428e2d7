// Finds the projects and conversations of the Codex folder, and offers them in the draft.

import { invoke } from "../backend/bridge.js";
import { message } from "../base/format.js";
import { mergeConversations, mergeProjects } from "../model/draft.js";
import { state } from "../model/state.js";
import { readForm, showSettingsMessage } from "../views/settings/form.js";
import {
  renderConversationPicker,
  renderProjectPicker,
  setDiscovering,
  showDiscoveryHint,
} from "../views/settings/picker.js";

export function discover() {
  runDiscovery("projects", {
    command: "discover_projects",
    refusal: "请先保存新的 Codex 目录，再点击“发现项目”。",
    progress: "正在读取本机项目，稍候…",
    outcome: (count) => `发现 ${count} 个项目。勾选允许同步的项目，再保存设置。`,
    offer(found) {
      mergeProjects(state.draft, found);
      renderProjectPicker();
    },
  });
}

export function discoverConversations() {
  runDiscovery("conversations", {
    command: "discover_conversations",
    refusal: "请先保存新的 Codex 目录，再发现对话。",
    progress: "正在发现本机对话，只读取标题和会话信息…",
    outcome: (count) => `发现 ${count} 个对话。搜索覆盖全部候选，每页显示最多 100 个。`,
    offer(found) {
      mergeConversations(state.draft, found);
      renderConversationPicker(1);
    },
  });
}

async function runDiscovery(kind, { command, refusal, progress, outcome, offer }) {
  const { draft } = state;
  if (!draft || state.settingsBusy) return;
  // The back end searches the saved folder, which is not the one that the user is looking at.
  if (readForm().codex_home !== state.config.codex_home) {
    showSettingsMessage(refusal, "error");
    return;
  }
  setDiscovering(kind, true);
  showDiscoveryHint(kind, progress);
  try {
    const found = await invoke(command);
    if (state.draft !== draft) return;
    offer(found);
    showDiscoveryHint(kind, outcome(found.length));
  } catch (error) {
    showDiscoveryHint(kind, message(error));
  } finally {
    setDiscovering(kind, false);
  }
}
