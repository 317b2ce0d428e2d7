// One row of the prompt list.

import { exactTime, rowTime } from "../../base/format.js";
import { firstChars } from "../../base/text.js";
import { projectLabel, projectTooltip, selectable, statusText } from "../../model/prompts.js";
import { state } from "../../model/state.js";
import { statusLabel } from "../../widgets/controls.js";
import { byId, el } from "../../widgets/dom.js";

export const listedRows = () => byId("prompt-list").querySelectorAll(".prompt-row");

export function promptRow(prompt, { open, tick }) {
  const checkbox = el("input", {
    type: "checkbox",
    class: "row-check",
    "data-key": `check:${prompt.id}`,
    "aria-label": `选择提示词：${firstChars(prompt.preview, 24)}`,
    disabled: !selectable(prompt),
    onchange: (event) => tick(prompt.id, event.target.checked),
  });
  const row = el(
    "div",
    { class: `prompt-row ${prompt.status}`, "data-id": prompt.id },
    checkbox,
    rowBody(prompt, open),
  );
  markIfChosen(row);
  return row;
}

function rowBody(prompt, open) {
  const { id, status, timestamp } = prompt;
  const project = projectLabel(prompt);
  const conversation = prompt.session_title || firstChars(prompt.session_id, 8);
  return el(
    "button",
    {
      type: "button",
      class: "row-open",
      "data-key": `open:${id}`,
      "aria-label": `查看${project}的提示词全文，${statusText(status)}`,
      // The label hides the button's content from a screen reader.
      "aria-description": prompt.preview,
      onclick: () => open(id),
    },
    el(
      "span",
      { class: "row-line" },
      el("span", { class: "project-tag ellipsis", title: projectTooltip(prompt) }, project),
      el("time", { class: "row-time", datetime: timestamp, title: exactTime(timestamp) }, rowTime(timestamp)),
    ),
    el("p", { class: "row-preview" }, prompt.preview),
    el(
      "span",
      { class: "row-line" },
      el("span", { class: "session-title ellipsis" }, `对话：${conversation}`),
      statusLabel(status),
    ),
  );
}

/** Highlights the row whose prompt the detail panel shows. */
export const markChosenRow = () => listedRows().forEach(markIfChosen);

function markIfChosen(row) {
  const chosen = row.dataset.id === state.detailId;
  row.classList.toggle("selected", chosen);
  row.querySelector(".row-open").setAttribute("aria-pressed", chosen);
}
