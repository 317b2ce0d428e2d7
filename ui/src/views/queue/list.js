// One page of the prompt list, with the counts around it.

import { message } from "../../base/format.js";
import { pageCount } from "../../base/paging.js";
import { hasTracking } from "../../model/config.js";
import { PROMPT_STATUSES, statusText } from "../../model/prompts.js";
import { state } from "../../model/state.js";
import { emptyState, skeletonList } from "../../widgets/controls.js";
import { byId, el, redraw, setEnabled, setText } from "../../widgets/dom.js";
import { renderScope, updateButtons } from "../top-bar.js";
import { promptRow } from "./row.js";
import { selectPrompt, updateSelection } from "./selection.js";

/** What the user can set off from here. */
let actions;

const SCAN_OFFER = "scan-offer";

export function bindList(given) {
  actions = given;
}

export const markListBusy = () => byId("prompt-list").setAttribute("aria-busy", state.loading);

export function renderList() {
  const rows = state.page.items.map((prompt) => promptRow(prompt, { open: actions.loadDetail, tick: selectPrompt }));
  redraw(byId("prompt-list"), rows.length > 0 ? rows : [emptyState(whyEmpty())]);
  updateScanOffer();
  renderPagination();
  updateSelection();
  renderSummary();
}

export function showListPlaceholders() {
  showInsteadOfRows(...skeletonList());
  byId("prompt-list").scrollTop = 0;
}

/** The counts keep their last values. */
export function showListFailure(reason, retry) {
  const description = message(reason);
  showInsteadOfRows(emptyState({ title: "未能读取提示词", description, actionText: "重新读取", action: retry }));
}

/** For a start-up that could not reach the back end at all. */
export function showListUnavailable(reason) {
  showInsteadOfRows(emptyState({ title: "请通过桌面应用打开", description: message(reason), symbol: "document" }));
  setText("list-count", "本机连接未就绪");
  markListBusy();
  renderSummary();
}

function showInsteadOfRows(...content) {
  byId("prompt-list").replaceChildren(...content);
  updateSelection();
}

function renderPagination() {
  const { total, page, page_size } = state.page;
  const pages = pageCount(total, page_size);
  const first = (page - 1) * page_size + 1;
  const last = Math.min(page * page_size, total);
  setText("list-count", `${total} 条提示词`);
  setText("pagination-label", total > 0 ? `显示 ${first}–${last} / ${total} 条` : "每页最多 40 条");
  setText("page-number", `${page} / ${pages}`);
  setEnabled("page-previous", page > 1);
  setEnabled("page-next", page < pages);
}

function renderSummary() {
  const count = (status) => state.page.summary[status] ?? 0;
  const total = PROMPT_STATUSES.reduce((sum, status) => sum + count(status), 0);
  byId("summary-pending").replaceChildren(String(count("pending")), el("small", {}, "条提示词"));
  for (const status of ["uploaded", "excluded", "duplicate"]) setText(`summary-${status}`, count(status));
  for (const status of ["pending", "excluded", "withdrawn"]) setText(`tab-${status}`, count(status));
  setText("tab-all", total);
  setText("nav-count", count("pending"));
  renderScope();
  updateButtons();
}

function whyEmpty() {
  if (!hasTracking(state.config)) {
    return {
      title: "从一个项目或对话开始",
      description: "选择要追踪的内容，可分别同步最近几小时或全部历史。",
      actionText: "设置追踪内容",
      action: actions.openSettings,
    };
  }
  if (state.query.search) {
    return {
      title: "没有找到匹配的提示词",
      description: "试试其他关键词，或清除搜索条件。",
      actionText: "清除搜索",
      action: actions.clearSearch,
    };
  }
  if (state.query.status) {
    return {
      title: `暂无${statusText(state.query.status)}内容`,
      description: "可以切换到全部，查看追踪范围内的其他提示词。",
      actionText: "查看全部",
      action: () => actions.filterStatus(""),
    };
  }
  return {
    title: "当前范围内，还没有待整理的内容",
    description: "扫描启用的项目和对话，符合各自时间范围的提示词会出现在这里。",
    actionText: "扫描一次",
    action: actions.scan,
    key: SCAN_OFFER,
  };
}

/** The page ignores a second scan while its own runs, as the scan button says. */
export function updateScanOffer() {
  const offer = byId("prompt-list").querySelector(`[data-key=${SCAN_OFFER}]`);
  if (offer) offer.disabled = state.busy;
}
