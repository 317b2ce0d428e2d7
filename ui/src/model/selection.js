// The rows of the current page that are ticked for bulk exclusion.

import { selectable } from "./prompts.js";
import { state } from "./state.js";

export const selectableIds = () => state.page.items.filter(selectable).map((prompt) => prompt.id);

/** A tick counts only while its row is shown and can be excluded. */
export const tickedIds = () => selectableIds().filter((id) => state.selected.has(id));
