// One gesture does one thing. The page changes between the two clicks of a double click, and between the strokes of a
// held Enter, so the later ones would work a control that the user never chose: "恢复待上传" in place of "不上传这条",
// or whatever lay under a dialog. Space needs no care, since it acts when it is let go.

/** Where more of the same is what the user means. */
const REPEATABLE = "[data-repeats], textarea";

/**
 * The control that a held Enter went down on. A redrawn control is the same one if it has the same `data-key`, so
 * that paging goes on, but not onto the other paging button that takes the focus at the end of the range.
 */
let pressedOn = null;

const identity = (element) => element.closest("[data-key]")?.dataset.key ?? element;

function drop(event) {
  event.preventDefault();
  event.stopPropagation();
}

/** `detail` counts the clicks by the system's own double-click time, whatever they hit. */
function filterClick(event) {
  if (event.detail > 1 && !event.target.closest(REPEATABLE)) drop(event);
}

function filterEnter(event) {
  if (event.key !== "Enter") return;
  if (!event.repeat) pressedOn = identity(event.target);
  else if (!event.target.closest(REPEATABLE) || identity(event.target) !== pressedOn) drop(event);
}

export function ignoreRepeatedGestures() {
  const first = { capture: true };
  document.addEventListener("click", filterClick, first);
  document.addEventListener("keydown", filterEnter, first);
}
