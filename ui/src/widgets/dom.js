// Building and changing elements, always from text.

export const byId = (id) => document.getElementById(id);

/** The key code of a key that an input method has taken. */
const IME_KEY_CODE = 229;

/**
 * Builds an element. A string child becomes a text node, so data can never turn into markup.
 * `on…` attributes are listeners. Falsy children and false attributes are left out, which allows `condition && child`.
 */
export function el(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name.startsWith("on")) element.addEventListener(name.slice(2), value);
    else if (value !== false) element.setAttribute(name, value === true ? "" : value);
  }
  element.append(...children.filter(Boolean));
  return element;
}

/** Leaves an unchanged text alone: a live region would announce it again on every poll. */
export function setText(id, text) {
  const element = byId(id);
  if (element.textContent !== String(text)) element.textContent = text;
}

export const fieldText = (id) => byId(id).value.trim();

export function setShown(id, shown) {
  byId(id).hidden = !shown;
}

export function setEnabled(id, enabled) {
  byId(id).disabled = !enabled;
}

/** The action gets no event, so a function with optional parameters can be passed as it is. */
export function onClick(id, action) {
  byId(id).addEventListener("click", () => action());
}

/**
 * Calls `changed` when the user has changed the field's text. While an input method composes, the text is not yet what
 * the user means: nothing is called until the commit, and nothing then if the composition was given up. `composing`
 * is called as one begins, and says whether a change is still owed from before it. Engines tell of a commit in
 * different orders, with an input event after the composition's end, before it, or none; an input that only repeats
 * the commit in the same task is dropped. An input that is not composing ends a composition, whether or not its end is
 * told: Chromium's clear button of a search field empties it during one and sends no compositionend.
 */
export function onTyped(field, changed, { composing: begins = () => false } = {}) {
  let composing = false;
  let owed = false;
  let before = null;
  let committed = null;
  field.addEventListener("compositionstart", () => {
    composing = true;
    owed = begins();
    before = field.value;
  });
  field.addEventListener("compositionend", () => {
    composing = false;
    committed = field.value;
    setTimeout(() => (committed = null));
    if (owed || field.value !== before) changed();
  });
  field.addEventListener("input", (event) => {
    if (event.isComposing) return;
    if (composing) {
      // A compositionend that still comes owes no change beyond this one.
      composing = false;
      owed = false;
      before = field.value;
    }
    const repeated = committed === field.value;
    committed = null;
    if (!repeated) changed();
  });
}

/**
 * Has Enter in a text field do `action` rather than submit its form. An input method uses Enter to confirm what is
 * being composed, which stays its own. WebKit tells of that Enter after the composition has ended, by its key code.
 */
export function onEnter(field, action = () => {}) {
  field.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.isComposing || event.keyCode === IME_KEY_CODE) return;
    event.preventDefault();
    action();
  });
}

/**
 * Replaces a container's content in one step, unless it would look the same: that would break off a click in progress.
 * The keyboard focus stays on the control with the same `data-key`, or else at the same position.
 */
export function redraw(container, children) {
  const former = container.children;
  if (former.length === children.length && children.every((child, index) => child.isEqualNode(former[index]))) return;

  const controls = () => [...container.querySelectorAll("button, input")];
  const focused = document.activeElement;
  const position = controls().indexOf(focused);
  container.replaceChildren(...children);
  if (position < 0) return;
  const { key } = focused.dataset;
  const successor = controls().find((control) => key && control.dataset.key === key) ?? controls()[position];
  successor?.focus({ preventScroll: true });
}
