// The configuration and its tracking rules, as the page reads them.

/** Filled in by the build, from the same setting as the back end's default. */
export const DEFAULT_SERVER_URL = COPPERLEAF_DEFAULT_SERVER_URL;

export const DEFAULT_WINDOW_HOURS = 48;
export const MAX_WINDOW_HOURS = 2 ** 32 - 1;

/** What tells a rule from the others of its kind. */
export const ruleKey = (rule) => rule.path ?? rule.session_id;

export const ruleName = (rule) => rule.name || rule.title || ruleKey(rule);

/** A rule's look-back in hours; null is all history. */
export const windowHours = (rule) => (rule.lookback_hours === undefined ? DEFAULT_WINDOW_HOURS : rule.lookback_hours);

export function windowLabel(rule) {
  const hours = windowHours(rule);
  return hours === null ? "全部历史起步" : `初次回溯 ${hours} 小时`;
}

export const validWindow = (hours) =>
  hours === null || (Number.isInteger(hours) && hours >= 1 && hours <= MAX_WINDOW_HOURS);

/** Fills in what the back end may leave out, and makes sure that the page never holds a token. */
export function normalizeConfig(config) {
  const withWindows = (rules) => (rules ?? []).map((rule) => ({ ...rule, lookback_hours: windowHours(rule) }));
  return {
    ...config,
    server_url: config.server_url || DEFAULT_SERVER_URL,
    collector_token: "",
    token_configured: hasToken(config),
    excluded_keywords: config.excluded_keywords ?? [],
    auto_install_updates: config.auto_install_updates !== false,
    projects: withWindows(config.projects),
    conversations: withWindows(config.conversations),
  };
}

// The functions below also take the null that stands for a configuration not read yet.

export function enabledRules(config) {
  const enabled = (rules = []) => rules.filter((rule) => rule.enabled);
  return { projects: enabled(config?.projects), conversations: enabled(config?.conversations) };
}

export const hasTracking = (config) => Object.values(enabledRules(config)).some((rules) => rules.length > 0);

const hasToken = (config) => Boolean(config?.token_configured || config?.collector_token);

export const hasAccount = (config) => Boolean(config?.server_url) && hasToken(config);

/** There is something to upload and somewhere to upload it to. */
export const canSync = (config) => hasAccount(config) && hasTracking(config);
