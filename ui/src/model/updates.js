// What the last update status means. The back end runs the update; the page only asks, shows and polls.

import { state } from "./state.js";

/** The phases in which the back end is at work and the status changes by itself. */
const UPDATE_ACTIVE = new Set(["checking", "downloading", "installing", "ready"]);

export const updatePhase = () => state.update?.state ?? "idle";

export const updateActive = () => UPDATE_ACTIVE.has(updatePhase());

export const updateInstallationActive = () => ["installing", "ready"].includes(updatePhase());

/** A newer version is waiting to be installed. */
export const updateOffered = () => ["available", "downloaded"].includes(updatePhase());

/** The server takes no uploads from this version. */
export const updateRequired = () => Boolean(state.update?.update_required);

export const updateCheckAllowed = () => !state.updateActionBusy && !updateActive();

export function updateInstallAllowed() {
  const occupied = state.update?.busy || state.updateActionBusy || state.busy || state.settingsBusy;
  return updateOffered() && state.update.can_install && !occupied;
}
