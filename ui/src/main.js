// Hands each view the flows that the user can set off from it, and starts the page. No other module acts on import.

import { scan, upload } from "./flows/actions.js";
import { excludeItems } from "./flows/decisions.js";
import { loadDetail } from "./flows/detail.js";
import { discover, discoverConversations } from "./flows/discovery.js";
import { loadHistory } from "./flows/history.js";
import { boot, handleUnload, handleVisibilityChange } from "./flows/lifecycle.js";
import {
  clearSearch,
  filterConversation,
  filterProject,
  filterScope,
  filterSearch,
  filterStatus,
  setView,
  turnPage,
} from "./flows/navigation.js";
import { checkServer, closeSettings, dropDraft, openSettings, saveSettings } from "./flows/settings.js";
import { scheduleUpdatePoll } from "./flows/update-status.js";
import { checkForUpdates, dismissUpdate, installUpdate, openUpdates, setAutoInstall } from "./flows/updates.js";
import { openDocument, openWithdrawal } from "./flows/website.js";
import { bindFrame } from "./views/frame.js";
import { bindHistory } from "./views/history.js";
import { bindNotices } from "./views/notices.js";
import { bindDetail } from "./views/queue/detail.js";
import { bindFilters } from "./views/queue/filters.js";
import { bindList } from "./views/queue/list.js";
import { bindSelection } from "./views/queue/selection.js";
import { bindSettings } from "./views/settings/dialog.js";
import { bindShortcuts } from "./views/shortcuts.js";
import { bindSidebar } from "./views/sidebar.js";
import { bindTopBar } from "./views/top-bar.js";
import { bindUpdates } from "./views/updates.js";
import { ignoreRepeatedGestures } from "./widgets/gestures.js";
import { drawStaticIcons } from "./widgets/icons.js";

drawStaticIcons();
ignoreRepeatedGestures();

bindNotices();
bindShortcuts({ openSettings });
bindFrame({ setView, openSettings });
bindSidebar({ filterProject, filterConversation, openSettings });
bindTopBar({ openDocument, scan, upload });

bindFilters({ filterScope, filterStatus, filterSearch, turnPage });
bindList({ loadDetail, clearSearch, filterStatus, openSettings, scan });
bindSelection({ excludeItems });
bindDetail({ loadDetail, excludeItems, openDocument, openWithdrawal });
bindHistory({ loadHistory, setView });

bindSettings({ closeSettings, dropDraft, saveSettings, checkServer, discover, discoverConversations, openDocument });
bindUpdates({
  openUpdates,
  checkForUpdates,
  installUpdate,
  dismissUpdate,
  setAutoInstall,
  scheduleUpdatePoll,
  openDocument,
});

document.addEventListener("visibilitychange", handleVisibilityChange);
window.addEventListener("pagehide", handleUnload);

boot();
