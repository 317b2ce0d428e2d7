// The two long actions, scan and upload.

import { DEMO, invoke } from "../backend/bridge.js";
import { message } from "../base/format.js";
import { canSync } from "../model/config.js";
import { STATUS } from "../model/prompts.js";
import { state } from "../model/state.js";
import { updateInstallationActive } from "../model/updates.js";
import { renderBusy } from "../views/frame.js";
import { showError, toast } from "../views/notices.js";
import { showRuntime } from "../views/status-bar.js";
import { loadFirstPage, loadList } from "./list.js";
import { refreshRuntime, reloadViews } from "./runtime.js";
import { refreshUpdateStatus } from "./update-status.js";

const SHOWN_WARNINGS = 3;

async function whileBusy(progressText, work) {
  state.busy = true;
  renderBusy();
  showRuntime(progressText, "busy");
  try {
    await work();
  } finally {
    state.busy = false;
    renderBusy();
    await refreshRuntime();
  }
}

/** The scan that follows a saved configuration always starts; the back end refuses it if it must. */
export async function scan({ afterSave = false } = {}) {
  if (state.busy && !afterSave) return;
  await whileBusy("正在按各自范围扫描项目与对话，历史回填可能需要一些时间…", async () => {
    try {
      const { added, warnings } = await invoke("scan_prompts");
      toast(`${afterSave ? "设置已保存，历史补扫完成" : "扫描完成"}，发现 ${added} 条新提示词。`);
      reportWarnings(warnings);
      await loadFirstPage();
    } catch (error) {
      // The new scope holds even though the scan failed.
      if (afterSave) await loadList({ placeholders: false });
      showError(afterSave ? `设置已保存，补扫失败：${message(error)}。设置仍然有效，可稍后点击“扫描”重试。` : error);
    }
  });
}

function reportWarnings(warnings) {
  if (warnings.length === 0) return;
  const more = warnings.length > SHOWN_WARNINGS ? "。其他提示请查看应用日志。" : "";
  showError(`扫描提示：${warnings.slice(0, SHOWN_WARNINGS).join("；")}${more}`);
}

export async function upload() {
  if (state.busy || state.backgroundBusy || updateInstallationActive() || !canSync(state.config)) return;
  await whileBusy("正在上传到服务端，请保持应用运行…", async () => {
    try {
      reportRuns(await invoke("upload_now"));
      await reloadViews();
    } catch (error) {
      showError(error);
      // The refusal may mean that the server has begun to demand a newer version.
      refreshUpdateStatus();
    }
  });
}

function reportRuns(runs) {
  const problem = runs.find((run) => run.status !== "uploaded" && run.status !== "withdrawn");
  if (problem) showError(`${STATUS[problem.status] ?? "未完成上传"}：${problem.message}`);
  toast(uploadOutcome(runs, problem), problem ? "info" : "success");
}

function uploadOutcome(runs, problem) {
  const count = runs.filter((run) => run.status === "uploaded").reduce((sum, run) => sum + run.count, 0);
  if (count > 0)
    return DEMO ? `演示完成，${count} 条已标记为上传；未访问服务端。` : `已上传 ${count} 条提示词到共享归档。`;
  if (problem) return "本次上传有未完成项，请查看上传记录。";
  return runs.find((run) => run.status === "withdrawn")?.message ?? "没有新的可上传提示词。";
}
