/** The back end counts characters this way, so an emoji is one. */
export const codePoints = (text) => [...text];

export const firstChars = (text, count) => codePoints(text).slice(0, count).join("");

/** Folds only A to Z, as the back end does when it compares keywords. */
export const asciiLower = (text) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

/** The last non-empty component of a Unix or Windows path, if there is one. */
export const lastComponent = (path) => path.split(/[/\\]/).filter(Boolean).at(-1);
