// The detail panel: one text page of one prompt, or the reason why there is none.

import { dateTime, groupedDigits, message } from "../../base/format.js";
import { projectLabel, projectTooltip } from "../../model/prompts.js";
import { state } from "../../model/state.js";
import { createButton, emptyState, pagingButtons, refocusPaging, statusLabel } from "../../widgets/controls.js";
import { byId, el } from "../../widgets/dom.js";
import { icon } from "../../widgets/icons.js";
import { copyContent } from "./clipboard.js";

/** What the user can set off from here. */
let actions;

/** Icon and explanation, by status. A pending prompt needs none. */
const NOTICES = {
  excluded: ["shield", "已永久排除。即使再次扫描或重启应用，也不会上传相同项目中的这条提示词。可随时恢复。"],
  uploaded: ["check", "这条提示词已上传。误上传时可前往网站确认撤回；也可在网站“我的归档”批量操作。"],
  withdrawn: ["shield", "这条提示词已从网站撤回，本机仍保留原文。后续扫描、切换全部历史及自动上传都不会重新发布。"],
  duplicate: ["layers", "同一项目中已发现相同内容，本条不会重复上传。"],
  uncertain: ["alert", "服务端回执尚未确认，请查看网站和上传记录；重试时会由服务端自动查重。"],
};

/** The one action that fits a status. */
const FOOTERS = {
  withdrawn: {
    note: "网站已撤回 · 本机保留 · 不再上传",
    button: () => createButton("打开我的归档", "button secondary", actions.openDocument, "external"),
    blocked: () => false,
  },
  uploaded: {
    note: "将在网站登录后确认撤回，保留本机记录。",
    button: (id) => createButton("撤回网站上的这条", "button exclude", () => actions.openWithdrawal(id), "external"),
    blocked: () => state.busy || state.backgroundBusy,
  },
  excluded: {
    note: "恢复后，将重新参与查重与上传。",
    button: (id) => createButton("恢复待上传", "button restore", () => actions.excludeItems([id], false), "restore"),
    blocked: () => state.busy,
  },
  pending: {
    note: "只同步用户输入，不包含助手回复。",
    button: (id) => createButton("不上传这条", "button exclude", () => actions.excludeItems([id], true), "exclude"),
    blocked: () => state.busy,
  },
};

/** Duplicate and uncertain prompts can be excluded like pending ones. */
const footerFor = (status) => FOOTERS[status] ?? FOOTERS.pending;

const isPaged = (detail) => detail.total_pages > 1;

export function bindDetail(given) {
  actions = given;
}

export const showNoDetail = () => byId("detail-panel").replaceChildren();

export function showDetailInvitation() {
  showInstead({
    title: "留存之前，仔细看一眼",
    description: "选择左侧提示词，查看完整内容。不想上传的内容可以永久排除。",
  });
}

export function showDetailLoading() {
  showInstead({ title: "正在读取提示词", description: "每次只加载当前页，完整内容可以逐页查看。" });
}

export function showDetailFailure(reason, retry) {
  showInstead({ title: "正文未能读取", description: message(reason), actionText: "重试", action: retry });
}

function showInstead(content) {
  byId("detail-panel").replaceChildren(emptyState({ symbol: "document", ...content }));
}

/** `direction` ("previous" or "next") names the paging button that gets the focus back. */
export function renderDetail(detail, direction) {
  const { note, button } = footerFor(detail.status);
  byId("detail-panel").replaceChildren(
    topLine(detail),
    el(
      "div",
      { class: "detail-scroll" },
      metaLine(detail),
      conversation(detail),
      el("pre", { class: "prompt-content" }, detail.content),
      notice(detail.status),
    ),
    ...(isPaged(detail) ? [pagination(detail)] : []),
    el("div", { class: "detail-footer" }, el("p", {}, note), button(detail.id)),
  );
  updateDetailAction();
  if (direction) refocusPaging(byId("detail-panel"), direction);
}

/** Follows the busy marks without a redraw, which would cost the reader their place in the text. */
export function updateDetailAction() {
  if (!state.detail) return;
  byId("detail-panel").querySelector(".detail-footer button").disabled = footerFor(state.detail.status).blocked();
}

function topLine(detail) {
  const copy = createButton("", "icon-button", () => copyContent(detail.content, isPaged(detail)), "copy");
  copy.title = isPaged(detail) ? "复制本页" : "复制提示词全文";
  copy.setAttribute("aria-label", copy.title);
  return el(
    "div",
    { class: "detail-topline" },
    el("h2", { class: "detail-heading" }, "当前提示词"),
    statusLabel(detail.status),
    copy,
  );
}

function metaLine(detail) {
  return el(
    "div",
    { class: "detail-meta" },
    el(
      "span",
      { class: "detail-project", title: projectTooltip(detail) },
      icon(detail.project ? "folder" : "chat"),
      el("span", { class: "detail-project-name ellipsis" }, projectLabel(detail)),
    ),
    el("span", {}, icon("clock"), dateTime(detail.timestamp)),
    el("span", {}, icon("text"), `${isPaged(detail) ? "全文 " : ""}${groupedDigits(detail.chars)} 字符`),
  );
}

function conversation(detail) {
  const title = detail.session_title || "未命名对话";
  return el(
    "details",
    { class: "detail-conversation" },
    el(
      "summary",
      { title: "展开查看完整对话标题与 ID" },
      el("span", {}, "所属对话"),
      el("span", { class: "ellipsis" }, title),
      icon("chevron-right"),
    ),
    el(
      "dl",
      {},
      el("dt", {}, "完整标题"),
      el("dd", {}, title),
      el("dt", {}, "对话 ID"),
      el("dd", {}, detail.session_id),
    ),
  );
}

function notice(status) {
  if (!NOTICES[status]) return null;
  const [symbol, text] = NOTICES[status];
  return el("div", { class: `note detail-notice ${status}` }, icon(symbol), el("p", {}, text));
}

function pagination({ id, page, total_pages }) {
  return el(
    "nav",
    { class: "detail-pagination", "aria-label": "提示词正文分页" },
    el(
      "span",
      { class: "two-lines" },
      el("strong", {}, `第 ${page} / ${total_pages} 页`),
      el("small", {}, "按页完整展示，上传仍使用全文"),
    ),
    pagingButtons({
      page,
      pages: total_pages,
      names: { previous: "上一页提示词正文", next: "下一页提示词正文" },
      turn: (target, direction) => actions.loadDetail(id, target, direction),
    }),
  );
}
