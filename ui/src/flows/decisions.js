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

/** Excluding an uploaded prompt would promise what is no longer true, and hide the way to withdraw it. */
async function exclude(wanted) {
  const tooLate = await uploadedUnnoticed(wanted);
  const ids = wanted.filter((id) => !tooLate.includes(id));
  if (tooLate.length > 0) showError(`${tooLate.length} 条提示词已在后台上传，未能排除。误上传时可前往网站确认撤回。`);
  if (ids.length === 0) return;
  await invoke("set_excluded", { ids, excluded: true });
  toast(`已排除 ${ids.length} 条提示词，后续扫描会记住这个决定。`);
}

/** The list can be a whole poll behind the back end. What cannot be found out does not stand in an exclusion's way. */
async function uploadedUnnoticed(ids) {
  const ask = (command, args) => invoke(command, args).catch(() => null);
  const status = await ask("runtime_status");
  if (!status || !listIsStale(status)) return [];
  const uploaded = [];
  for (const id of ids) {
    const prompt = await ask("prompt_detail_page", { id, page: 1 });
    if (prompt?.status === "uploaded") uploaded.push(id);
  }
  return uploaded;
}
