// The scope badge with its twin in the summary band, and the top bar's buttons.

import { canSync, enabledRules, hasAccount, windowLabel } from "../model/config.js";
import { filteredRule } from "../model/scope.js";
import { state } from "../model/state.js";
import { updateInstallationActive, updateRequired } from "../model/updates.js";
import { byId, onClick, setEnabled, setText } from "../widgets/dom.js";

export function bindTopBar({ openDocument, scan, upload }) {
  onClick("open-document", openDocument);
  onClick("scan-button", scan);
  onClick("upload-button", upload);
}

export function renderScope() {
  const rule = filteredRule();
  const range = byId("window-range-text");
  if (rule) {
    const label = `规则：${windowLabel(rule)}`;
    setText("scope-badge-text", label);
    range.textContent = `${state.query.session_id ? "对话" : "项目"}${label}`;
    range.title = "筛选仅选择查看对象；符合其他追踪规则的内容仍会收录。";
  } else {
    const { projects, conversations } = enabledRules(state.config);
    const labels = [...new Set([...projects, ...conversations].map(windowLabel))];
    setText("scope-badge-text", labels.length === 1 ? labels[0] : "按各自范围");
    range.textContent = `${projects.length} 个项目，${conversations.length} 个对话`;
    range.title = "每项使用各自的时间范围；全部历史会补扫已有用户输入，仍保留排除和查重。";
  }
}

export function updateButtons() {
  const pending = state.page.summary.pending ?? 0;
  const idle = !state.busy && !state.backgroundBusy && !updateInstallationActive();
  setText("upload-label", uploadLabel(pending));
  byId("upload-button").title = uploadTooltip();
  setEnabled("upload-button", idle && pending > 0 && canSync(state.config) && !updateRequired());
  setEnabled("scan-button", idle && state.config);
  setEnabled("open-document", state.config?.server_url);
}

function uploadLabel(pending) {
  if (updateInstallationActive()) return "正在更新…";
  if (updateRequired()) return "升级后可上传";
  if (state.busy || state.backgroundBusy) return "正在处理…";
  return pending > 0 ? `上传 ${pending} 条` : "暂无待上传";
}

function uploadTooltip() {
  if (updateRequired()) return "当前版本低于服务端要求，请先在软件更新中升级；扫描和预览仍可使用";
  if (!hasAccount(state.config)) return "请先配置服务地址和个人采集令牌";
  return "仅上传当前启用项目和对话中符合各自时间范围、未排除且尚未上传的提示词；列表筛选不会改变上传范围";
}
