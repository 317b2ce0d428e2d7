/**
 * The two kinds of tracking rule, under their keys in the configuration. `word` names the kind in a sentence,
 * `key` is the field that identifies a rule, and `ids` are the elements of its tab in the settings dialog.
 */
export const KINDS = {
  projects: {
    word: "项目",
    key: "path",
    ids: {
      count: "whitelist-count",
      panel: "projects-panel",
      search: "project-search",
      discover: "discover-button",
      hint: "discover-hint",
      picker: "project-picker",
      addField: "add-project-path",
      addButton: "add-project",
    },
  },
  conversations: {
    word: "对话",
    key: "session_id",
    ids: {
      count: "conversation-count",
      panel: "conversations-panel",
      search: "conversation-search",
      discover: "discover-conversations-button",
      hint: "conversation-discover-hint",
      picker: "conversation-picker",
      addField: "add-conversation-id",
      addButton: "add-conversation",
    },
  },
};

/** How a rule of either kind is called. */
export const ruleName = (rule) => rule.name || rule.title || rule.session_id || rule.path;
