// What surrounds the two main views, and the switch between them.

import { canSync, hasTracking } from "../config.js";
import { byId, onClick, setShown, setText } from "../dom.js";
import { refreshRuntime } from "../runtime.js";
import { openSettings } from "../settings/dialog.js";
import { state } from "../state.js";
import { openDocument } from "../website.js";
import { clearDetail, resumeDetail } from "./detail.js";
import { dropUntrackedFilter, renderScopeFilter } from "./filters.js";
import { loadHistory } from "./history.js";
import { renderSidebar } from "./sidebar.js";
import { renderScope, updateButtons } from "./top-bar.js";

const VIEWS = {
  queue: { title: "上传预览", description: "先在本机预览、筛选和排除，再上传到你的共享归档。" },
  history: { title: "上传记录", description: "已上传的内容、失败原因和待核实的结果，都在这里。" },
};

export function setView(view) {
  state.view = view;
  for (const name of Object.keys(VIEWS)) {
    byId(`nav-${name}`).classList.toggle("active", name === view);
    setShown(`${name}-view`, name === view);
  }
  setShown("window-badge", view === "queue");
  setText("page-title", VIEWS[view].title);
  setText("page-description", VIEWS[view].description);

  if (view === "history") {
    clearDetail();
    loadHistory();
  } else {
    resumeDetail();
    // The history may have shown an upload that the poll has not noticed yet.
    refreshRuntime();
  }
}

/** Draws everything that depends on the configuration or on the scope filter. */
export function renderConfig() {
  if (!state.config) return;
  dropUntrackedFilter();
  renderSidebar();
  renderSetupBanner();
  renderScopeFilter();
  renderScope();
  updateButtons();
}

function renderSetupBanner() {
  setShown("setup-banner", !canSync(state.config));
  setText(
    "setup-message",
    hasTracking(state.config)
      ? "待上传内容已准备好。填写服务地址和个人采集令牌，即可开始同步。"
      : "选择要追踪的项目，或只选择一个对话。每项可独立设置时间范围。",
  );
}

export function bindFrame() {
  for (const view of Object.keys(VIEWS)) onClick(`nav-${view}`, () => setView(view));
  byId("brand").addEventListener("click", (event) => {
    event.preventDefault();
    setView("queue");
  });
  for (const id of ["open-settings", "manage-projects", "setup-action"]) onClick(id, openSettings);
  for (const id of ["open-document", "settings-open-website", "update-open-website"]) onClick(id, openDocument);
}
