// The keys that work anywhere in the page.

import { byId, setText } from "../widgets/dom.js";
import { settingsOpen } from "./settings/dialog.js";

export function bindShortcuts({ openSettings }) {
  if (!navigator.platform.includes("Mac")) setText("settings-shortcut", "Ctrl ,");

  // Whether the "/" that is held down moved the focus. Its repeats would type into the field that it led to.
  let searchShortcut = false;
  document.addEventListener("keydown", (event) => {
    const typing = document.activeElement?.matches("input, textarea, select");
    if (event.key === "," && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      openSettings();
    } else if (event.key === "/") {
      if (!event.repeat) searchShortcut = !typing && !settingsOpen();
      if (!searchShortcut) return;
      event.preventDefault();
      byId("search-input").focus();
    }
  });
}
