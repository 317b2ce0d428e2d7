import { byId, el } from "../dom.js";
import { exactTime, rowTime } from "../format.js";
import { projectLabel, projectTooltip, selectable, statusText } from "../prompts.js";
import { state } from "../state.js";
import { firstChars } from "../text.js";
import { statusLabel } from "../widgets.js";
import { loadDetail } from "./detail.js";
import { selectPrompt } from "./selection.js";

export const listedRows = () => byId("prompt-list").querySelectorAll(".prompt-row");

export function promptRow(prompt) {
  const checkbox = el("input", {
    type: "checkbox",
    class: "row-check",
    "data-key": `check:${prompt.id}`,
    "aria-label": `选择提示词：${firstChars(prompt.preview, 24)}`,
    disabled: !selectable(prompt),
    onchange: (event) => selectPrompt(prompt.id, event.target.checked),
  });
  const row = el("div", { class: `prompt-row ${prompt.status}`, "data-id": prompt.id }, checkbox, rowBody(prompt));
  markIfChosen(row);
  return row;
}

function rowBody(prompt) {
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
      onclick: () => loadDetail(id),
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
