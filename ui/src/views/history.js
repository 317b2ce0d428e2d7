// The list of the latest upload runs.

import { dateTime, message, yearAndWeekday } from "../base/format.js";
import { firstChars } from "../base/text.js";
import { emptyState, statusLabel } from "../widgets/controls.js";
import { byId, el, onClick, redraw, setEnabled } from "../widgets/dom.js";

const MAX_RUNS = 30;

/** What the user can set off from here. */
let actions;

export function bindHistory(given) {
  actions = given;
  onClick("refresh-history", actions.loadHistory);
}

export const setHistoryLoading = (loading) => setEnabled("refresh-history", !loading);

export function renderHistory(runs) {
  redraw(byId("history-list"), runs.length > 0 ? runs.slice(0, MAX_RUNS).map(runRow) : [noRuns()]);
}

export function showHistoryFailure(reason) {
  byId("history-list").replaceChildren(unreadable(reason));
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
    action: () => actions.setView("queue"),
  });
}

function unreadable(reason) {
  return emptyState({
    symbol: "history",
    title: "上传记录未能读取",
    description: message(reason),
    actionText: "重新读取",
    action: actions.loadHistory,
  });
}
