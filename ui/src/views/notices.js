// The error banner and the toast.

import { message } from "../base/format.js";
import { state } from "../model/state.js";
import { byId, onClick, setShown, setText } from "../widgets/dom.js";

const TOAST_MS = 4500;

export function bindNotices() {
  onClick("dismiss-error", () => setShown("error-banner", false));
}

/** Stays until the user dismisses it or another error takes its place. */
export function showError(reason) {
  setText("error-message", message(reason));
  setShown("error-banner", true);
}

/** `kind` is "success" or "info". A new toast replaces the one on screen. */
export function toast(text, kind = "success") {
  byId("toast").className = `toast ${kind}`;
  setText("toast-message", text);
  setToastShown(true);
  clearTimeout(state.toastTimer);
  state.toastTimer = setTimeout(() => setToastShown(false), TOAST_MS);
}

function setToastShown(shown) {
  setShown("toast", shown);
  // No z-index reaches above a modal dialog; only a popover that was opened after it does.
  byId("toast").togglePopover?.(false);
  byId("toast").togglePopover?.(shown);
}
