// Copying the detail panel's text.

import { message } from "../../base/format.js";
import { el } from "../../widgets/dom.js";
import { toast } from "../notices.js";

export async function copyContent(text, isOnePage) {
  try {
    if (navigator.clipboard) await navigator.clipboard.writeText(text);
    else copyBySelection(text);
    toast(isOnePage ? "已复制当前页正文。" : "已复制提示词全文。");
  } catch (error) {
    toast(`复制未完成：${message(error)}`, "info");
  }
}

/** For a web view that offers the page no clipboard interface. */
function copyBySelection(text) {
  const focused = document.activeElement;
  const helper = el("textarea", { class: "clipboard-helper", "aria-hidden": "true" }, text);
  document.body.append(helper);
  helper.select();
  const copied = document.execCommand("copy");
  helper.remove();
  focused?.focus();
  if (!copied) throw new Error("请选中全文后使用系统复制快捷键。");
}
