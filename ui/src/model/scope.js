// The scope filter of the list. A scope is one text, so that it can be the value of an option: empty for all that is
// tracked, or a prefix and the key of a rule.

import { enabledRules } from "./config.js";
import { state } from "./state.js";

const PROJECT = "project:";
const SESSION = "session:";

export const projectScope = (path) => PROJECT + path;

export const conversationScope = (sessionId) => SESSION + sessionId;

export function setScope(scope) {
  const keyAfter = (prefix) => (scope.startsWith(prefix) ? scope.slice(prefix.length) : "");
  state.query.project = keyAfter(PROJECT);
  state.query.session_id = keyAfter(SESSION);
}

/** The enabled rule that the scope filter names, if any. */
export function filteredRule() {
  const { projects, conversations } = enabledRules(state.config);
  const { project, session_id } = state.query;
  return session_id
    ? conversations.find((rule) => rule.session_id === session_id)
    : projects.find((rule) => rule.path === project);
}

export function dropUntrackedFilter() {
  if (!filteredRule()) setScope("");
}
