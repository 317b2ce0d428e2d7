// Decides what the detail panel shows. A prompt may be huge, so only one page of one prompt is read or held at a time.

import { invoke } from "../backend/bridge.js";
import { state } from "../model/state.js";
import {
  renderDetail,
  showDetailFailure,
  showDetailInvitation,
  showDetailLoading,
  showNoDetail,
} from "../views/queue/detail.js";
import { markChosenRow } from "../views/queue/row.js";

/**
 * Shows a text page of a prompt. Of all the choices made while a read runs, only the latest starts the next one.
 * `direction` ("previous" or "next") names the paging button that gets the focus back.
 */
export async function loadDetail(id, page = 1, direction) {
  state.detailId = id;
  state.detailPage = page;
  clearDetail();
  showDetailLoading();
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
    renderDetail(detail, direction);
  } catch (error) {
    if (superseded()) return;
    clearDetail();
    showDetailFailure(error, () => loadDetail(id, page));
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

function showInvitation() {
  clearDetail();
  showDetailInvitation();
}

/** Lets go of the text on screen, and of any read under way. The choice of prompt stays. */
export function clearDetail() {
  state.detail = null;
  state.detailVersion += 1;
  showNoDetail();
}

export function forgetDetailChoice() {
  state.detailId = null;
  state.detailPage = 1;
}
