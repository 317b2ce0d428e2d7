// Decides what the detail panel shows. A prompt may be huge, so only one page of one prompt is read or held at a time.

import { invoke } from "../bridge.js";
import { byId } from "../dom.js";
import { message } from "../format.js";
import { state } from "../state.js";
import { emptyState, refocusPaging } from "../widgets.js";
import { renderDetail } from "./detail-content.js";
import { markChosenRow } from "./prompt-row.js";

/** Lets go of the text on screen, and of any read under way. The choice of prompt stays. */
export function clearDetail() {
  state.detail = null;
  state.detailVersion += 1;
  byId("detail-panel").replaceChildren();
}

export function forgetDetailChoice() {
  state.detailId = null;
  state.detailPage = 1;
}

function showInstead(content) {
  clearDetail();
  byId("detail-panel").append(emptyState({ symbol: "document", ...content }));
}

function showInvitation() {
  showInstead({
    title: "留存之前，仔细看一眼",
    description: "选择左侧提示词，查看完整内容。不想上传的内容可以永久排除。",
  });
}

/**
 * Shows a text page of a prompt. Of all the choices made while a read runs, only the latest starts the next one.
 * `direction` ("previous" or "next") names the paging button that gets the focus back.
 */
export async function loadDetail(id, page = 1, direction) {
  state.detailId = id;
  state.detailPage = page;
  showInstead({ title: "正在读取提示词", description: "每次只加载当前页，完整内容可以逐页查看。" });
  markChosenRow();

  const version = state.detailVersion;
  const superseded = () => version !== state.detailVersion || state.closed || state.view !== "queue";
  await state.detailInFlight;
  if (superseded()) return;

  const read = invoke("prompt_detail_page", { id, page });
  state.detailInFlight = Promise.allSettled([read]).then(() => {
    state.detailInFlight = null;
  });
  try {
    const detail = await read;
    if (superseded()) return;
    state.detail = detail;
    state.detailPage = detail.page;
    renderDetail(detail);
    if (direction) refocusPaging(byId("detail-panel"), direction);
  } catch (error) {
    if (superseded()) return;
    const retry = () => loadDetail(id, page);
    showInstead({ title: "正文未能读取", description: message(error), actionText: "重试", action: retry });
  }
}

/** After a list read: stays with the chosen prompt if it is still listed, else moves to the first row. */
export async function followList({ keepUnchanged }) {
  const { items } = state.page;
  const chosen = items.find((prompt) => prompt.id === state.detailId);
  if (!chosen) forgetDetailChoice();
  else if (keepUnchanged && isOnScreen(chosen)) return;

  if (items.length > 0 && state.view === "queue") await loadDetail((chosen ?? items[0]).id, state.detailPage);
  else showInvitation();
}

/** A detail holds all that its row does. */
const isOnScreen = (row) => Object.entries(row).every(([key, value]) => state.detail?.[key] === value);

/** Fills the panel again after the history view has cleared it. */
export function resumeDetail() {
  if (!state.detailId) showInvitation();
  else if (!state.detail) loadDetail(state.detailId, state.detailPage);
}
