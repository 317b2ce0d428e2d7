/**
 * The two kinds of tracking rule, under their keys in the configuration. `word` names the kind in a sentence,
 * `hint` is what its tab says until something is discovered, and `ids` are the elements of that tab.
 */
export const KINDS = {
  projects: {
    word: "项目",
    hint: "勾选整个项目中的对话，或切换到“单个对话”精确选择。",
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
    hint: "不必选择整个项目，也可以单独追踪一个对话。",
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
