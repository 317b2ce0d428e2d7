// The list of the latest upload runs.

import { invoke } from "../bridge.js";
import { byId, el, onClick, setEnabled } from "../dom.js";
import { dateTime, message, yearAndWeekday } from "../format.js";
import { firstChars } from "../text.js";
import { emptyState, statusLabel } from "../widgets.js";
import { setView } from "./frame.js";

const MAX_RUNS = 30;

export async function loadHistory() {
  const list = byId("history-list");
  setEnabled("refresh-history", false);
  try {
    const runs = await invoke("upload_history");
    list.replaceChildren(...(runs.length > 0 ? runs.slice(0, MAX_RUNS).map(runRow) : [noRuns()]));
  } catch (error) {
    list.replaceChildren(unreadable(error));
  } finally {
    setEnabled("refresh-history", true);
  }
}

function runRow(run) {
  return el(
    "div",
    { class: "history-row" },
    el("div", { class: "two-lines" }, dateTime(run.started_at), el("small", {}, yearAndWeekday(run.started_at))),
    statusLabel(run.status),
    el("div", { class: "history-count" }, String(run.count), el("small", {}, "条")),
    el(
      "div",
      { class: "two-lines history-message" },
      run.message,
      el("small", { title: run.id }, `批次 ${firstChars(run.id, 16)}`),
    ),
  );
}

function noRuns() {
  return emptyState({
    symbol: "history",
    title: "还没有上传记录",
    description: "配置服务地址和个人采集令牌后，即可从上传预览中开始第一次同步。",
    actionText: "返回上传预览",
    action: () => setView("queue"),
  });
}

function unreadable(error) {
  return emptyState({
    symbol: "history",
    title: "上传记录未能读取",
    description: message(error),
    actionText: "重新读取",
    action: loadHistory,
  });
}

export function bindHistory() {
  onClick("refresh-history", loadHistory);
}
