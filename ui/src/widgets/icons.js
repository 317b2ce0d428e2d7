// The icons, drawn inline.

import { el } from "./dom.js";

const SVG = "http://www.w3.org/2000/svg";

const circle = (x, y, radius) =>
  `M${x - radius} ${y}a${radius} ${radius} 0 1 0 ${2 * radius} 0a${radius} ${radius} 0 1 0 ${-2 * radius} 0`;
const RING = circle(12, 12, 9);

/** One stroked path each, on a square of 24 units. */
const DRAWINGS = {
  alert: "M10.3 4.5 2.8 17.5a2 2 0 0 0 1.7 3h15a2 2 0 0 0 1.7-3l-7.5-13a2 2 0 0 0-3.4 0ZM12 9.5v4M12 17v.1",
  "arrow-down": "M12 5v14M6.5 13.5 12 19l5.5-5.5",
  chat: "M5.5 4h13a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H11l-4 3.5V17H5.5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2ZM8 8.8h8M8 12.3h5",
  check: "m5 12.5 4.5 4.5L19 7.5",
  "chevron-left": "m14.5 6-6 6 6 6",
  "chevron-right": "m9.5 6 6 6-6 6",
  clock: `${RING}M12 7v5l3.3 2`,
  close: "m6.5 6.5 11 11m0-11-11 11",
  copy: "M10.5 8.5h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2ZM15.5 5.5a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2",
  document: "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8l-5-5v5h5M8.5 13h7M8.5 16.5H13",
  exclude: `${RING}M5.7 18.3 18.3 5.7`,
  external: "M10 5.5H6a2 2 0 0 0-2 2V18a2 2 0 0 0 2 2h10.5a2 2 0 0 0 2-2v-4M14 4h6v6M20 4l-8.5 8.5",
  folder: "M3 7a2 2 0 0 1 2-2h4.2l2.3 2.5H19a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2Z",
  history: "M4.3 15.5A8.5 8.5 0 1 0 4.3 8.5M3.5 4v4.7h4.7M12.2 8v4.3l2.8 1.7",
  inbox:
    "M3.5 13 6 5.9a2 2 0 0 1 1.9-1.4h8.2A2 2 0 0 1 18 5.9l2.5 7.1v4.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2V13h4.7l1.5 2.7h4.6l1.5-2.7h4.7",
  info: `${RING}M12 11.3v5M12 7.8v.1`,
  layers: "m12 3.5 8.5 4.3L12 12 3.5 7.8ZM3.5 12l8.5 4.3 8.5-4.3M3.5 16.2l8.5 4.3 8.5-4.3",
  plus: "M12 5.5v13M5.5 12h13",
  refresh: "M4.2 10.2a8 8 0 0 1 15.1-1.5M20 4.2V9h-4.8M19.8 13.8a8 8 0 0 1-15.1 1.5M4 19.8V15h4.8",
  restore: "M5 16.3A8.2 8.2 0 1 0 4.5 8.8M3.7 4.2V9h4.8",
  search: `${circle(10.7, 10.7, 6.7)}M15.6 15.6 20.3 20.3`,
  settings: `${circle(12, 12, 2.8)}M9.7 5.4l.5-2.7h3.6l.5 2.7a7 7 0 0 1 2.3 1.3l2.6-.9L21 8.9l-2.1 1.8a7 7 0 0 1 0 2.6l2.1 1.8-1.8 3.1-2.6-.9a7 7 0 0 1-2.3 1.3l-.5 2.7h-3.6l-.5-2.7a7 7 0 0 1-2.3-1.3l-2.6.9L3 15.1l2.1-1.8a7 7 0 0 1 0-2.6L3 8.9l1.8-3.1 2.6.9a7 7 0 0 1 2.3-1.3Z`,
  shield: "m12 3 7.5 2.8v5.7c0 4.5-3 7.8-7.5 9.5-4.5-1.7-7.5-5-7.5-9.5V5.8ZM8.8 11.9l2.3 2.3 4.2-4.4",
  text: "M5.5 7.5V5h13v2.5M12 5v14M9 19h6",
  upload: "M12 15V4M7.5 8.5 12 4l4.5 4.5M4 14.5V18a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3.5",
};

function drawing(name) {
  const path = document.createElementNS(SVG, "path");
  path.setAttribute("d", Object.hasOwn(DRAWINGS, name) ? DRAWINGS[name] : DRAWINGS.document);
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  svg.append(path);
  return svg;
}

export function icon(name) {
  return el("span", { class: "svg-icon", "aria-hidden": "true" }, drawing(name));
}

/** Makes the named drawing the element's only child. */
export function setIcon(element, name) {
  element.dataset.icon = name;
  element.replaceChildren(drawing(name));
}

/** Draws the icons that the markup names. */
export function drawStaticIcons() {
  for (const element of document.querySelectorAll("[data-icon]")) setIcon(element, element.dataset.icon);
}
