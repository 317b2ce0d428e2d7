// Draws the update status: in its dialog, in the sidebar and in the upgrade banner.

import { updateBytes } from "../base/format.js";
import { state } from "../model/state.js";
import {
  updateCheckAllowed,
  updateInstallAllowed,
  updateInstallationActive,
  updateOffered,
  updatePhase,
  updateRequired,
} from "../model/updates.js";
import { byId, onClick, setEnabled, setShown, setText } from "../widgets/dom.js";
import { setIcon } from "../widgets/icons.js";
import { updateButtons } from "./top-bar.js";

const TITLES = {
  idle: "准备检查更新",
  checking: "正在检查更新",
  available: "发现新版本",
  up_to_date: "当前已是最新版本",
  checked_today: "今天已检查更新",
  downloading: "正在下载更新",
  downloaded: "更新已准备好",
  installing: "正在安装更新",
  ready: "安装完成，正在重启",
  failed: "更新未完成",
  unsupported: "当前平台不支持应用内更新",
};

const FAILURE_TITLES = {
  network: "暂时无法连接更新服务",
  unsupported: TITLES.unsupported,
  signature: "更新包验证未通过",
  install: "安装未完成",
  policy: "版本要求暂时无法确认",
};

const SYMBOLS = { up_to_date: "check", failed: "alert", unsupported: "alert" };

const CHECK_LABELS = { checking: "正在检查…", failed: "重新检查", unsupported: "重新检查" };

/** The phases that show a progress bar. */
const PROGRESS_LABELS = {
  downloading: TITLES.downloading,
  installing: "正在安装，请保持应用运行",
  ready: "安装完成，正在重启…",
};

export function bindUpdates(actions) {
  const dialog = byId("update-dialog");
  onClick("open-updates", actions.openUpdates);
  onClick("upgrade-action", actions.openUpdates);
  onClick("upgrade-later", actions.dismissUpdate);
  onClick("close-updates", () => dialog.close());
  onClick("update-open-website", actions.openDocument);
  onClick("check-updates", actions.checkForUpdates);
  onClick("install-update", actions.installUpdate);
  byId("update-auto-install").addEventListener("change", (event) => actions.setAutoInstall(event.target.checked));
  dialog.addEventListener("close", actions.scheduleUpdatePoll);
}

export const updateDialogOpen = () => byId("update-dialog").open;

export function showUpdateDialog() {
  if (!updateDialogOpen()) byId("update-dialog").showModal();
  renderUpdate();
}

/** Until the next redraw. */
export const lockAutoInstall = () => setEnabled("update-auto-install", false);

export function renderUpdate() {
  if (state.closed) return;
  const status = state.update ?? {};
  const phase = updatePhase();
  renderState(status, phase);
  renderVersions(status, phase);
  renderProgress(status, phase);
  renderControls(status, phase);
  renderSidebarEntry(status);
  renderBanner(status);
  updateButtons();
}

function renderState(status, phase) {
  const failureTitle = phase === "failed" ? FAILURE_TITLES[status.error_kind] : null;
  setText("update-state-title", failureTitle ?? TITLES[phase] ?? TITLES.idle);
  setText("update-message", status.message || (phase === "idle" ? "检查是否有可安装的新版本。" : "正在读取更新状态…"));
  const symbol = byId("update-state-icon");
  symbol.className = `symbol ${phase}`;
  setIcon(symbol, SYMBOLS[phase] ?? (updateRequired() ? "shield" : "refresh"));
}

/** A server may write its versions with the "v" or without. */
const versionText = (version) => `v${version}`.replace(/^vv/, "v");

function renderVersions(status, phase) {
  const showVersion = (id, version, unknown) => setText(id, version ? versionText(version) : unknown);
  showVersion("update-current", status.current_version, "—");
  showVersion("update-latest", status.latest_version, "未获取");
  showVersion("update-minimum", status.minimum_version, "未获取");
  setShown("update-required-note", updateRequired());
  const unchecked = phase === "idle" || phase === "checking";
  const noNotes = unchecked ? "检查更新后，这里会显示新版本的改动。" : "此版本未提供额外更新说明。";
  setText("update-notes", status.notes || noNotes);
}

function renderProgress(status, phase) {
  const label = PROGRESS_LABELS[phase];
  setShown("update-progress-area", label);
  if (!label) return;
  const { bytes, percent, spoken } =
    phase === "downloading"
      ? downloadProgress(status)
      : { bytes: "", percent: phase === "ready" ? 100 : null, spoken: label };
  setText("update-progress-label", label);
  setText("update-progress-bytes", bytes);
  const bar = byId("update-progress");
  if (percent === null) bar.removeAttribute("value");
  else bar.value = percent;
  bar.setAttribute("aria-valuetext", spoken);
}

/** `percent` is null when the server did not say how large the package is. */
function downloadProgress(status) {
  const downloaded = Number(status.downloaded_bytes) || 0;
  const total = Number(status.total_bytes) || 0;
  const amount = updateBytes(downloaded);
  if (total <= 0) return { bytes: amount, percent: null, spoken: `已下载 ${amount}` };
  const percent = Math.min(100, (downloaded / total) * 100);
  return { bytes: `${amount} / ${updateBytes(total)}`, percent, spoken: `已下载 ${Math.round(percent)}%` };
}

function renderControls(status, phase) {
  const autoInstall = state.config?.auto_install_updates !== false;
  setShown("install-update", updateOffered() && status.latest_version);
  setEnabled("install-update", updateInstallAllowed());
  setText("check-updates", CHECK_LABELS[phase] ?? "检查更新");
  setEnabled("check-updates", updateCheckAllowed());
  byId("update-auto-install").checked = autoInstall;
  setEnabled("update-auto-install", !state.settingsBusy && !state.busy && !updateInstallationActive());
  setText("update-local-error", state.updateError);
  setShown("update-local-error", state.updateError);
  setText("update-footnote", footnote(status, phase, autoInstall));
}

function footnote(status, phase, autoInstall) {
  if (updateInstallationActive()) return "更新完成后应用会自动重启，本机记录与采集设置会保留。";
  if (phase === "checking") return "检查更新期间，扫描与预览仍可使用。";
  if (state.busy || status.busy) return "扫描或上传正在进行，结束后即可安装更新。";
  if (autoInstall) return "每天检查更新，下载完成后会在采集与上传结束时自动安装。";
  return "自动安装已关闭；仍每天检查并提醒，可手动安装。";
}

function renderSidebarEntry({ current_version }) {
  const news = updateRequired() ? " · 需要升级" : updateOffered() ? " · 有新版本" : "";
  setText("update-nav-version", current_version ? `当前 ${versionText(current_version)}${news}` : "正在读取版本…");
  setShown("update-nav-dot", news);
  byId("update-nav-dot").classList.toggle("required", updateRequired());
}

function renderBanner(status) {
  const text = bannerText(status);
  setText("upgrade-message", text);
  setShown("upgrade-banner", text);
  byId("upgrade-banner").classList.toggle("optional", !updateRequired());
  setShown("upgrade-later", !updateRequired());
}

function bannerText({ latest_version, minimum_version }) {
  if (updateRequired()) return `必须更新至 ${versionText(minimum_version)} 或以上才能上传。扫描、预览和排除仍可使用。`;
  const worthMentioning = updateOffered() && latest_version && latest_version !== state.dismissedUpdateVersion;
  return worthMentioning ? `发现新版本 ${versionText(latest_version)}，可查看更新并安装，也可以稍后处理。` : "";
}
