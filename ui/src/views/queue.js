// Reads and draws one page of the prompt list, with the counts around it.

import { scan } from "../actions.js";
import { invoke } from "../bridge.js";
import { hasTracking } from "../config.js";
import { byId, el, redraw, setEnabled, setText } from "../dom.js";
import { message } from "../format.js";
import { showError } from "../notices.js";
import { pageCount } from "../paging.js";
import { PROMPT_STATUSES, statusText } from "../prompts.js";
import { openSettings } from "../settings/dialog.js";
import { state } from "../state.js";
import { emptyState, skeletonList } from "../widgets.js";
import { followList } from "./detail.js";
import { clearSearch, filterStatus } from "./filters.js";
import { promptRow } from "./prompt-row.js";
import { tickedIds, updateSelection } from "./selection.js";
import { renderScope, updateButtons } from "./top-bar.js";

/**
 * Ends when the detail panel has followed. With placeholders the user starts afresh. Without, the list is brought up
 * to date in place: the old rows stay until the new ones are there, and ticks and an unchanged detail are kept.
 */
export async function loadList({ placeholders = true } = {}) {
  const version = ++state.listVersion;
  const superseded = () => version !== state.listVersion || state.closed;
  setLoading(true);
  if (placeholders) {
    state.selected.clear();
    showListPlaceholders();
  }
  try {
    const page = await invoke("list_prompts", { query: { ...state.query } });
    if (superseded()) return;
    state.page = page;
    // The back end lowers a page that no longer exists, and paging must go on from the one shown.
    state.query.page = page.page;
    state.selected = new Set(tickedIds());
    state.listStale = false;
    setLoading(false);
    renderList();
    await followList({ keepUnchanged: !placeholders });
  } catch (error) {
    if (superseded()) return;
    const retry = () => loadList({ placeholders });
    showListFailure({ title: "未能读取提示词", description: message(error), actionText: "重新读取", action: retry });
    showError(error);
  }
}

export function loadFirstPage() {
  state.query.page = 1;
  return loadList();
}

export function showListPlaceholders() {
  showInsteadOfRows(skeletonList());
  byId("prompt-list").scrollTop = 0;
}

/** Rows that are not on screen cannot be ticked or excluded. The counts stay. */
function showInsteadOfRows(content) {
  state.page.items = [];
  byId("prompt-list").replaceChildren(...content);
  updateSelection();
}

/** For a start-up that could not reach the back end at all. */
export function showListUnavailable(error) {
  showListFailure({ title: "请通过桌面应用打开", description: message(error), symbol: "document" });
  setText("list-count", "本机连接未就绪");
  renderSummary();
}

function showListFailure(content) {
  setLoading(false);
  showInsteadOfRows([emptyState(content)]);
}

function setLoading(loading) {
  state.loading = loading;
  byId("prompt-list").setAttribute("aria-busy", loading);
}

function renderList() {
  const { items } = state.page;
  redraw(byId("prompt-list"), items.length > 0 ? items.map(promptRow) : [emptyState(whyEmpty())]);
  renderPagination();
  updateSelection();
  renderSummary();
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
      action: openSettings,
    };
  }
  if (state.query.search) {
    return {
      title: "没有找到匹配的提示词",
      description: "试试其他关键词，或清除搜索条件。",
      actionText: "清除搜索",
      action: clearSearch,
    };
  }
  if (state.query.status) {
    return {
      title: `暂无${statusText(state.query.status)}内容`,
      description: "可以切换到全部，查看追踪范围内的其他提示词。",
      actionText: "查看全部",
      action: () => filterStatus(""),
    };
  }
  return {
    title: "当前范围内，还没有待整理的内容",
    description: "扫描启用的项目和对话，符合各自时间范围的提示词会出现在这里。",
    actionText: "扫描一次",
    action: scan,
  };
}
