// Small building blocks that several views share.

import { statusText } from "../model/prompts.js";
import { byId, el } from "./dom.js";
import { icon } from "./icons.js";

export function createButton(text, classes, action, iconName) {
  return el("button", { type: "button", class: classes, onclick: () => action() }, iconName && icon(iconName), text);
}

export function statusLabel(status) {
  return el("span", { class: `status-label ${status}` }, statusText(status));
}

/** `look` is "on", "busy", "warn", or empty for the plain dot. */
export function setStatusDot(id, look) {
  byId(id).className = `status-dot ${look}`.trim();
}

/** A line of feedback in a dialog. `tone` is "plain", "hint", "success" or "error". */
export function setFeedback(id, text, tone) {
  Object.assign(byId(id), { textContent: text, className: `feedback ${tone}` });
}

/** `key` names the action, for whoever keeps its button in line with what the page can do. */
export function emptyState({ title, description, actionText, action, key, symbol = "inbox" }) {
  const button = actionText && createButton(actionText, "button secondary", action);
  if (key) button.dataset.key = key;
  return el(
    "div",
    { class: "empty-state" },
    el("span", { class: "symbol" }, icon(symbol)),
    el("h2", {}, title),
    el("p", {}, description),
    button,
  );
}

export function skeletonList() {
  return Array.from({ length: 5 }, () => el("div", { class: "skeleton" }, el("i"), el("i"), el("i")));
}

/** Marks the tabs of a tab list for which `isChosen` holds. */
export function markTabs(id, isChosen) {
  for (const tab of byId(id).children) {
    tab.classList.toggle("active", isChosen(tab));
    tab.setAttribute("aria-selected", isChosen(tab));
  }
}

/** Calls `choose` with the tab that a click or a navigation key picks. The arrows wrap around. */
export function bindTabs(id, choose) {
  const tabs = [...byId(id).children];
  tabs.forEach((tab, index) => {
    const targets = { ArrowLeft: index - 1, ArrowRight: (index + 1) % tabs.length, Home: 0, End: -1 };
    tab.addEventListener("click", () => choose(tab));
    tab.addEventListener("keydown", (event) => {
      if (!(event.key in targets)) return;
      event.preventDefault();
      const target = tabs.at(targets[event.key]);
      target.focus();
      choose(target);
    });
  });
}

/** "上一页" and "下一页". `names` holds their accessible names by direction; `turn` gets the new page and direction. */
export function pagingButtons({ page, pages, names, turn }) {
  const button = (direction, text, iconName, target) => {
    const element = createButton(text, `button secondary ${direction}`, () => turn(target, direction), iconName);
    element.setAttribute("aria-label", names[direction]);
    // Who holds Enter on one goes on paging that way after the redraw.
    element.dataset.key = `paging:${direction}`;
    element.disabled = target < 1 || target > pages;
    return element;
  };
  return el(
    "div",
    { class: "button-row paging-buttons", "data-repeats": true },
    button("previous", "上一页", "chevron-left", page - 1),
    button("next", "下一页", "chevron-right", page + 1),
  );
}

/** Turning a page rebuilds the buttons. The focus returns to the one used or, at the end of the range, the other. */
export function refocusPaging(container, direction) {
  const usable = (selector) => container.querySelector(`.paging-buttons ${selector}:enabled`);
  (usable(`.${direction}`) ?? usable("button"))?.focus({ preventScroll: true });
}
