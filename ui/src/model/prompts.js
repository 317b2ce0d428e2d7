// How prompts and upload runs are named in every view.

import { lastComponent } from "../base/text.js";

export const STATUS = {
  withdrawn: "已撤回",
  pending: "待上传",
  excluded: "已排除",
  uploaded: "已上传",
  duplicate: "重复已拦截",
  uncertain: "结果待核实",
  failed: "上传失败",
};

/** A prompt can have any status but `failed`, which belongs to runs. */
export const PROMPT_STATUSES = Object.keys(STATUS).filter((status) => status !== "failed");

export const statusText = (status) => STATUS[status] ?? status;

/** Whether a row can be ticked for bulk exclusion. */
export const selectable = (prompt) => prompt.status === "pending" || prompt.status === "duplicate";

export function projectLabel({ project, project_name, session_title }) {
  // The scanner files a session without a working folder under "conversation:" and its id.
  if (project.startsWith("conversation:")) return "独立对话";
  // A prompt tracked through its conversation carries that title in place of a project name.
  if (project_name && project_name !== session_title) return project_name;
  return lastComponent(project) ?? "独立对话";
}

export const projectTooltip = (prompt) => prompt.project || "单独追踪的对话";
