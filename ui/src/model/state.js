/** Everything the page knows. Flows fill this record and views draw from it; a page load starts it afresh. */
export const state = {
  /** The configuration last read or saved, in the form that `normalizeConfig` gives it. */
  config: null,
  /** "queue" or "history". */
  view: "queue",
  /** The page is unloading; whatever still arrives is ignored. */
  closed: false,
  toastTimer: null,

  // The prompt list.
  query: { project: "", session_id: "", status: "", search: "", page: 1 },
  page: { items: [], total: 0, page: 1, page_size: 40, summary: {} },
  /** Ids of the rows ticked for bulk exclusion. They outlive a failed read. */
  selected: new Set(),
  /** The exclusions and restorations that are under way. */
  decisions: new Set(),
  loading: false,
  /** Counts list reads: only the answer to the latest one may draw. */
  listVersion: 0,
  /** The back end has worked since the list was last read. */
  listStale: false,
  searchTimer: null,

  // The upload history.
  /** Counts its reads, like `listVersion`. */
  historyVersion: 0,

  // The detail panel. The choice (`detailId`, `detailPage`) outlives the text on screen (`detail`).
  detailId: null,
  detailPage: 1,
  detail: null,
  /** Settles when the running read ends. */
  detailInFlight: null,
  /** Raised by whatever replaces or clears the panel, so that a late answer cannot fill it again. */
  detailVersion: 0,

  // Scans and uploads.
  /** One that this page started is running. */
  busy: false,
  /** The back end said in its last status that it is working. */
  backgroundBusy: false,
  lastRuntimeScan: null,
  pollTimer: null,
  pollInFlight: false,

  // The settings dialog.
  /** The working copy of `config` while the dialog is open. */
  draft: null,
  trackingTab: "projects",
  pickerPage: { projects: 1, conversations: 1 },
  settingsBusy: false,
  connectionBusy: false,

  // Software updates.
  /** The last update status. */
  update: null,
  /** Raised when a status asked for earlier would be out of date on arrival. */
  updateVersion: 0,
  /** A check or an installation requested here has not been answered yet. */
  updateActionBusy: false,
  /** The running status call, shared by all who want a fresh status. */
  updateStatusRequest: null,
  updateTimer: null,
  updateError: "",
  /** The version whose optional-update banner the user put off. */
  dismissedUpdateVersion: null,
};
