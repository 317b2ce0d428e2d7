/**
 * The seeds that a variable such as COPPERLEAF_LINK_SEEDS asks for: seeds and ranges such as "17" or "3,40-45", or
 * "+100" for that many after the largest of `fixed`.
 */
export function seedsAsked(text, fixed = []) {
  if (!text) return [];
  if (text.startsWith("+")) {
    const after = Math.max(0, ...fixed);
    return Array.from({ length: Number(text.slice(1)) }, (_, index) => after + 1 + index);
  }
  return text.split(",").flatMap((part) => {
    const [first, last = first] = part.split("-").map(Number);
    return Array.from({ length: last - first + 1 }, (_, index) => first + index);
  });
}
