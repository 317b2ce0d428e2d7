// How times, numbers and failures read. All times are local.

const LOCALE = "zh-CN";
const KIB = 1024;
const MIB = KIB * KIB;

const twoDigits = (number) => String(number).padStart(2, "0");
const clockTime = (date) => `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;

/** Null unless the RFC 3339 text or the milliseconds give a valid time. */
function parseTime(value) {
  const date = new Date(value ?? NaN);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** "10.19 14:05" */
export function dateTime(value) {
  const date = parseTime(value);
  return date ? `${twoDigits(date.getMonth() + 1)}.${twoDigits(date.getDate())} ${clockTime(date)}` : "时间未知";
}

/** Like `dateTime`, but today and yesterday go by name and an unknown time shows nothing. */
export function rowTime(value) {
  const date = parseTime(value);
  if (!date) return "";
  // Calendar days, not spans of 24 hours: a day on which the clocks change is shorter or longer.
  const now = new Date();
  const midnight = (daysAgo) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysAgo);
  if (date >= midnight(0)) return `今天 ${clockTime(date)}`;
  if (date >= midnight(1)) return `昨天 ${clockTime(date)}`;
  return dateTime(date);
}

/** "2026/10/19 14:05:00" */
export const exactTime = (value) => parseTime(value)?.toLocaleString(LOCALE) ?? "";

/** "2026年 星期一" */
export const yearAndWeekday = (value) =>
  parseTime(value)?.toLocaleDateString(LOCALE, { year: "numeric", weekday: "long" }) ?? "";

export const groupedDigits = (number) => number.toLocaleString(LOCALE);

export function updateBytes(bytes) {
  if (!Number.isFinite(bytes) || bytes < 0) return "0 B";
  if (bytes < KIB) return `${Math.round(bytes)} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** The text of a failure: the back end rejects with a string, the browser with an `Error`. */
export function message(reason) {
  return (typeof reason === "string" ? reason : reason?.message) || "操作未完成，请稍后重试。";
}
