// The page's one way to the back end, or to the demo that stands in for it.

import { demoInvoke } from "./demo/commands.js";

const hasBridge = () => typeof window.copperleaf?.invoke === "function";

/** Never true inside the application, whatever the address says. */
export const DEMO = !hasBridge() && new URLSearchParams(location.search).get("demo") === "1";

/** Calls a back-end command. Resolves with its result, or rejects with a reason that `message` can show. */
export function invoke(command, args = {}) {
  if (DEMO) return demoInvoke(command, args);
  if (hasBridge()) return window.copperleaf.invoke(command, args);
  return Promise.reject(new Error("请从 Copperleaf 桌面应用打开此页面。本地网页仅支持演示预览。"));
}
