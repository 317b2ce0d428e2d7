// Ticking rows of the current page, and excluding or restoring prompts.

import { invoke } from "../bridge.js";
import { byId, onClick, setShown, setText } from "../dom.js";
import { showError, toast } from "../notices.js";
import { selectable } from "../prompts.js";
import { state } from "../state.js";
import { listedRows } from "./prompt-row.js";
import { loadList } from "./queue.js";

const selectableIds = () => state.page.items.filter(selectable).map((prompt) => prompt.id);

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
  const count = state.selected.size;
  const available = selectableIds().length;
  setShown("bulk-actions", count > 0);
  setShown("list-sort", count === 0);
  setText("selected-count", `已选 ${count} 条`);
  Object.assign(byId("select-all"), {
    disabled: available === 0,
    checked: count > 0 && count === available,
    indeterminate: count > 0 && count < available,
  });
  for (const row of listedRows()) row.querySelector(".row-check").checked = state.selected.has(row.dataset.id);
}

/** Excludes the prompts or, with `excluded` false, restores them. */
export async function excludeItems(ids, excluded) {
  if (ids.length === 0 || state.busy) return;
  try {
    await invoke("set_excluded", { ids, excluded });
    toast(excluded ? `已排除 ${ids.length} 条提示词，后续扫描会记住这个决定。` : "已恢复，上传前会重新查重。");
    await loadList({ placeholders: false });
  } catch (error) {
    showError(error);
  }
}

export function bindSelection() {
  byId("select-all").addEventListener("change", (event) => selectAll(event.target.checked));
  onClick("exclude-selected", () => excludeItems([...state.selected], true));
}
