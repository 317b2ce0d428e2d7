import { DEFAULT_WINDOW_HOURS, MAX_WINDOW_HOURS, validWindow, windowHours } from "../../model/config.js";
import { el } from "../../widgets/dom.js";

const CHOICES = new Map([
  ["24", "最近 24 小时"],
  ["48", "最近 48 小时"],
  ["168", "最近 7 天"],
  ["720", "最近 30 天"],
  ["custom", "自定义小时"],
  ["all", "全部历史"],
]);

function choiceFor(hours) {
  if (hours === null) return "all";
  return CHOICES.has(String(hours)) ? String(hours) : "custom";
}

/**
 * The control that edits a draft rule's look-back. Call its `refresh` after enabling or disabling the rule.
 * Whatever is typed goes into the rule, valid or not; saving is where it gets refused.
 */
export function renderWindowControl(rule, name) {
  const options = [...CHOICES].map(([value, text]) => el("option", { value }, text));
  const select = el("select", { "aria-label": `${name}的时间范围` }, ...options);
  const hours = el("input", {
    type: "number",
    min: 1,
    max: MAX_WINDOW_HOURS,
    step: 1,
    value: windowHours(rule) ?? DEFAULT_WINDOW_HOURS,
    "aria-label": `${name}的自定义小时数`,
  });
  const custom = el("label", {}, hours, "小时");

  function refresh() {
    custom.hidden = select.value !== "custom";
    hours.disabled = custom.hidden || !rule.enabled;
    hours.setAttribute("aria-invalid", !validWindow(windowHours(rule)));
  }

  function chosenHours() {
    if (select.value === "all") return null;
    return Number(select.value === "custom" ? hours.value : select.value) || DEFAULT_WINDOW_HOURS;
  }

  select.addEventListener("change", () => {
    rule.lookback_hours = chosenHours();
    hours.value = rule.lookback_hours ?? hours.value;
    refresh();
    if (!hours.disabled) hours.focus();
  });
  hours.addEventListener("input", () => {
    rule.lookback_hours = Number(hours.value);
    refresh();
  });

  select.value = choiceFor(windowHours(rule));
  refresh();
  return { element: el("div", { class: "window-control" }, select, custom), refresh };
}
