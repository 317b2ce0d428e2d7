// One gesture does one thing. The page changes between the two clicks of a double click, and between the strokes of a
// held Enter, so the later ones would work a control that the user never chose: "恢复待上传" in place of "不上传这条",
// or whatever lay under a dialog. Space needs no care, since it acts when it is let go.

/** Where more of the same is what the user means. */
const REPEATABLE = "[data-repeats], textarea";

function dropRepeat(event) {
  if (event.target.closest(REPEATABLE)) return;
  event.preventDefault();
  event.stopPropagation();
}

export function ignoreRepeatedGestures() {
  const first = { capture: true };
  // `detail` counts the clicks by the system's own double-click time, whatever they hit.
  document.addEventListener("click", (event) => event.detail > 1 && dropRepeat(event), first);
  document.addEventListener("keydown", (event) => event.repeat && event.key === "Enter" && dropRepeat(event), first);
}
