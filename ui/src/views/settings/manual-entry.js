// The fields in which a project or a conversation is typed into the draft by hand.

import { firstChars, lastComponent } from "../../base/text.js";
import { trackRule } from "../../model/draft.js";
import { state } from "../../model/state.js";
import { byId, onClick, onEnter } from "../../widgets/dom.js";
import { showSettingsMessage } from "./form.js";
import { KINDS } from "./kinds.js";
import { resetPicker } from "./picker.js";

/** Begins at a root, the home folder or a drive letter. */
const FULL_PATH = /^(~|[A-Za-z]:)?[/\\]/;
const SESSION_ID = /^[\w-]{1,256}$/;

export function bindManualEntry() {
  bindField(KINDS.projects, addProject);
  bindField(KINDS.conversations, addConversation);
}

function bindField({ ids }, add) {
  const field = byId(ids.addField);
  onClick(ids.addButton, () => add(field));
  onEnter(field, () => add(field));
}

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

function track(kind, fields) {
  trackRule(state.draft, kind, fields);
  resetPicker(kind);
}
