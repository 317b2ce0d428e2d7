// The page as a whole: which of the two main views it shows, its banners, and the redraws that reach several parts.

import { canSync, hasTracking } from "../model/config.js";
import { dropUntrackedFilter } from "../model/scope.js";
import { state } from "../model/state.js";
import { byId, onClick, setShown, setText } from "../widgets/dom.js";
import { updateDetailAction } from "./queue/detail.js";
import { renderScopeFilter } from "./queue/filters.js";
import { updateScanOffer } from "./queue/list.js";
import { updateSelection } from "./queue/selection.js";
import { renderSidebar } from "./sidebar.js";
import { renderScope, updateButtons } from "./top-bar.js";
import { renderUpdate } from "./updates.js";

const VIEWS = {
  queue: { title: "上传预览", description: "先在本机预览、筛选和排除，再上传到你的共享归档。" },
  history: { title: "上传记录", description: "已上传的内容、失败原因和待核实的结果，都在这里。" },
};

export function bindFrame({ setView, openSettings }) {
  for (const view of Object.keys(VIEWS)) onClick(`nav-${view}`, () => setView(view));
  byId("brand").addEventListener("click", (event) => {
    event.preventDefault();
    setView("queue");
  });
  onClick("setup-action", openSettings);
}

export function renderView() {
  const { view } = state;
  for (const name of Object.keys(VIEWS)) {
    byId(`nav-${name}`).classList.toggle("active", name === view);
    setShown(`${name}-view`, name === view);
  }
  setShown("window-badge", view === "queue");
  setText("page-title", VIEWS[view].title);
  setText("page-description", VIEWS[view].description);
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

/** Brings every control that waits for a scan or an upload in line with the busy marks. */
export function renderBusy() {
  renderUpdate();
  updateDetailAction();
  updateSelection();
  updateScanOffer();
}

export const showDemoBanner = () => setShown("demo-banner", true);
