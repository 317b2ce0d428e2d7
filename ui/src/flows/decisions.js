// Excluding prompts, and restoring them.

import { invoke } from "../backend/bridge.js";
import { state } from "../model/state.js";
import { showError, toast } from "../views/notices.js";
import { loadList } from "./list.js";
import { listIsStale } from "./runtime.js";

/** Excludes the prompts or, with `excluded` false, restores them. */
export async function excludeItems(ids, excluded) {
  const decision = String([excluded, ...ids]);
  if (ids.length === 0 || state.busy || state.decisions.has(decision)) return;
  state.decisions.add(decision);
  try {
    await (excluded ? exclude(ids) : restore(ids));
    await loadList({ placeholders: false });
  } catch (error) {
    showError(error);
  } finally {
    state.decisions.delete(decision);
  }
}

async function restore(ids) {
  await invoke("set_excluded", { ids, excluded: false });
  toast("已恢复，上传前会重新查重。");
}

/**
 * Excluding an uploaded prompt would promise what is no longer true, and hide the way to withdraw it. One that can't be
 * found is excluded for what that is worth, and nothing is promised: it may go by another id now.
 */
async function exclude(wanted) {
  const { uploaded, missing } = await changedUnnoticed(wanted);
  const ids = wanted.filter((id) => !uploaded.includes(id));
  if (ids.length > 0) await invoke("set_excluded", { ids, excluded: true });

  const faults = [
    uploaded.length > 0 && `${uploaded.length} 条提示词已在后台上传，未能排除。误上传时可前往网站确认撤回。`,
    missing.length > 0 && `${missing.length} 条提示词已在后台变动，可能未被排除，请在列表中重新确认。`,
  ].filter(Boolean);
  if (faults.length > 0) showError(faults.join(""));
  const done = ids.length - missing.length;
  if (done > 0) toast(`已排除 ${done} 条提示词，后续扫描会记住这个决定。`);
}

/** The list can be a whole poll behind the back end. What cannot be found out does not stand in an exclusion's way. */
async function changedUnnoticed(ids) {
  const ask = (command, args) => invoke(command, args).catch(() => null);
  const changed = { uploaded: [], missing: [] };
  const status = await ask("runtime_status");
  if (!status || !listIsStale(status)) return changed;
  for (const id of ids) {
    const prompt = await ask("prompt_detail_page", { id, page: 1 });
    if (!prompt) changed.missing.push(id);
    else if (prompt.status === "uploaded") changed.uploaded.push(id);
  }
  return changed;
}
