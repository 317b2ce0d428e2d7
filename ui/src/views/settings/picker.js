// The two lists in which the user ticks what to track.

import { dateTime } from "../../base/format.js";
import { paginate } from "../../base/paging.js";
import { enabledRules, ruleKey, ruleName } from "../../model/config.js";
import { state } from "../../model/state.js";
import { bindTabs, markTabs, pagingButtons, refocusPaging } from "../../widgets/controls.js";
import { byId, el, fieldText, onClick, onEnter, onTyped, setEnabled, setShown, setText } from "../../widgets/dom.js";
import { KINDS } from "./kinds.js";
import { renderWindowControl } from "./window-control.js";

const PAGE_SIZE = 100;

export function bindPickers({ discover, discoverConversations }) {
  bindTabs("tracking-tabs", (tab) => setTrackingTab(tab.dataset.kind));
  for (const [kind, { ids }] of Object.entries(KINDS)) {
    const search = byId(ids.search);
    onTyped(search, () => renderTrackingPicker(kind, 1));
    // The list follows the typing, so Enter has nothing to do: submitting would save a draft still being made.
    onEnter(search);
  }
  onClick(KINDS.projects.ids.discover, discover);
  onClick(KINDS.conversations.ids.discover, discoverConversations);
}

export const setDiscovering = (kind, running) => setEnabled(KINDS[kind].ids.discover, !running);

export const showDiscoveryHint = (kind, text) => setText(KINDS[kind].ids.hint, text);

/** Each tab is shown for its reset, since a hidden list cannot be scrolled. The projects tab stays. */
export function resetPickers() {
  for (const kind of ["conversations", "projects"]) {
    setTrackingTab(kind);
    resetPicker(kind);
    // What an earlier discovery found is gone with its draft.
    showDiscoveryHint(kind, KINDS[kind].hint);
  }
}

/** Empties the tab's fields and shows its rules from the top. */
export function resetPicker(kind) {
  const { search, addField } = KINDS[kind].ids;
  byId(search).value = "";
  byId(addField).value = "";
  renderTrackingPicker(kind, 1);
}

function setTrackingTab(kind) {
  state.trackingTab = kind;
  markTabs("tracking-tabs", (tab) => tab.dataset.kind === kind);
  for (const [name, { ids }] of Object.entries(KINDS)) setShown(ids.panel, name === kind);
}

function updateTrackingCounts() {
  for (const [kind, rules] of Object.entries(enabledRules(state.draft))) setText(KINDS[kind].ids.count, rules.length);
}

export const renderProjectPicker = (page) => renderTrackingPicker("projects", page);

export const renderConversationPicker = (page) => renderTrackingPicker("conversations", page);

function renderTrackingPicker(kind, wantedPage = state.pickerPage[kind]) {
  const { word, ids } = KINDS[kind];
  const term = fieldText(ids.search).toLocaleLowerCase();
  const searchText = (rule) => [rule.name ?? rule.title, ruleKey(rule), rule.project].join(" ").toLocaleLowerCase();
  const matches = state.draft[kind].filter((rule) => searchText(rule).includes(term));
  const { page, pages, items } = paginate(matches, wantedPage, PAGE_SIZE);
  state.pickerPage[kind] = page;

  const picker = byId(ids.picker);
  if (matches.length > 0) {
    picker.replaceChildren(...items.map((rule) => ruleRow(kind, rule)), footer(kind, matches.length, page, pages));
  } else {
    const text = term ? `没有匹配的${word}，搜索会覆盖所有候选。` : `点击“发现${word}”，或在下方手动添加。`;
    picker.replaceChildren(el("p", { class: "picker-empty" }, text));
  }
  picker.scrollTop = 0;
  updateTrackingCounts();
}

function ruleRow(kind, rule) {
  const { word } = KINDS[kind];
  const name = ruleName(rule);
  const activity = [rule.project, rule.updated_at && `更新于 ${dateTime(rule.updated_at)}`].filter(Boolean).join(" · ");
  const lookBack = renderWindowControl(rule, name);
  const checkbox = el("input", { type: "checkbox", checked: rule.enabled, "aria-label": `追踪${word}：${name}` });
  const row = el(
    "div",
    { class: "picker-row", title: [name, ruleKey(rule), rule.project].filter(Boolean).join("\n") },
    el(
      "label",
      {},
      checkbox,
      el(
        "span",
        { class: "two-lines" },
        el("strong", { class: "ellipsis" }, name),
        el("small", { class: "ellipsis" }, ruleKey(rule)),
        activity && el("small", { class: "ellipsis" }, activity),
      ),
    ),
    lookBack.element,
  );
  row.classList.toggle("enabled", rule.enabled);
  // Changed in place: a redraw would scroll the list back to its top.
  checkbox.addEventListener("change", () => {
    rule.enabled = checkbox.checked;
    row.classList.toggle("enabled", rule.enabled);
    lookBack.refresh();
    updateTrackingCounts();
  });
  return row;
}

function footer(kind, total, page, pages) {
  const { word, ids } = KINDS[kind];
  const names = { previous: `${word}候选上一页`, next: `${word}候选下一页` };
  const turn = (target, direction) => {
    renderTrackingPicker(kind, target);
    refocusPaging(byId(ids.picker), direction);
  };
  return el(
    "div",
    { class: "picker-footer" },
    el("span", {}, `共 ${total} 个${word} · 第 ${page} / ${pages} 页`),
    pages > 1 && pagingButtons({ page, pages, names, turn }),
  );
}
