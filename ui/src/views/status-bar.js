// The line at the foot of the window that says what the back end is doing.

import { rowTime } from "../base/format.js";
import { setStatusDot } from "../widgets/controls.js";
import { setText } from "../widgets/dom.js";

/** `look` is that of a status dot. */
export function showRuntime(text, look) {
  setText("runtime-message", text);
  setStatusDot("runtime-dot", look);
}

export function showLastScan(time) {
  setText("last-scan", time ? `上次扫描 ${rowTime(time)}` : "尚未扫描");
}
