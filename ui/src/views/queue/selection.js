// Ticking rows of the current page, to exclude them together.

import { selectableIds, tickedIds } from "../../model/selection.js";
import { state } from "../../model/state.js";
import { byId, onClick, setEnabled, setShown, setText } from "../../widgets/dom.js";
import { listedRows } from "./row.js";

export function bindSelection({ excludeItems }) {
  byId("select-all").addEventListener("change", (event) => selectAll(event.target.checked));
  onClick("exclude-selected", () => excludeItems(tickedIds(), true));
}

export function selectPrompt(id, selected) {
  if (selected) state.selected.add(id);
  else state.selected.delete(id);
  updateSelection();
}

function selectAll(selected) {
  state.selected = new Set(selected ? selectableIds() : []);
  updateSelection();
}

export function updateSelection() {
  const count = tickedIds().length;
  const available = selectableIds().length;
  setShown("bulk-actions", count > 0);
  setShown("list-sort", count === 0);
  setText("selected-count", `已选 ${count} 条`);
  // No decision is taken while a scan or an upload of this page runs, so the ticked rows may still go out with it.
  setEnabled("exclude-selected", !state.busy);
  Object.assign(byId("select-all"), {
    disabled: available === 0,
    checked: count > 0 && count === available,
    indeterminate: count > 0 && count < available,
  });
  for (const row of listedRows()) row.querySelector(".row-check").checked = state.selected.has(row.dataset.id);
}
