// The fictional data of demo mode.

import { codePoints, firstChars } from "../../base/text.js";

const SERVER_URL = "https://archive.example/";

const MINUTE = 60_000;
export const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export const timeText = (milliseconds) => new Date(milliseconds).toISOString();

/** Longer than any layout. */
const LONG_TITLE =
  `虚构的设计研究对话，参考链接 ${SERVER_URL}research/${"layout-reference/".repeat(24)}` +
  " 这一段属于对话标题，不能当作当前提示词正文。";
/** Needs two text pages. */
const PAGED_BODY = `${"逐页显示原始文字，不省略内容。\n".repeat(5000)}分页演示结束标记🚀`;

// Typed twice, which makes the duplicates.
const EXCLUSION_REQUEST =
  "增加“不上传这条”的操作，并记住这个决定。重启应用、重新扫描之后，同一项目中相同的内容仍然保持排除状态。";
const EXPORT_REQUEST = "导出文件名加上日期，处理 Windows 不允许的字符。不要改动导出内容和现有列顺序。";
const SEARCH_REQUEST = "收藏列表增加搜索，支持按地点名称和城市匹配。空列表时保留添加入口。";

/** Project, conversation title and text, by status. Each is 95 minutes older than the one before. */
const SAMPLES = {
  pending: [
    ["notebook-studio", LONG_TITLE, "只修改当前选中的这个按钮即可"],
    ["copper-app", LONG_TITLE, PAGED_BODY],
    ["notebook-studio", "补上内容排除功能", EXCLUSION_REQUEST],
    [
      "city-guide",
      "检查地图页布局",
      "检查一下窄屏下的地图页。地点列表不要遮住缩放控件，切换选中地点时只更新对应标记。",
    ],
    [
      "notebook-studio",
      "整理本地缓存策略",
      "把缓存改成有上限的分页读取，每次只加载 40 条。过期正文定期清理，排除记录和上传记录的指纹继续保留。",
    ],
    ["copper-app", "修复导出文件名", EXPORT_REQUEST],
    [
      "city-guide",
      "调整地点详情页",
      "地点详情里把开放时间放在地址下面，增加复制地址的按钮，营业状态使用文字和颜色一起表达。",
    ],
    [
      "notebook-studio",
      "核对同步状态",
      "同步完成后刷新本地队列，展示成功条数。遇到写入结果不确定的情况先暂停，不要直接重试。",
    ],
    [
      "copper-app",
      "统一表单校验",
      "统一几个表单的错误提示，错误信息放在对应字段下方，键盘提交时把焦点移到第一个有问题的输入框。",
    ],
    ["city-guide", "增加收藏列表搜索", SEARCH_REQUEST],
    [
      "notebook-studio",
      "支持每天自动运行",
      "加入每天一次的同步任务，使用本机时间。手动上传和定时任务共用同一把任务锁，避免同时写入。",
    ],
    ["copper-app", "优化图片加载", "检查图片列表的内存占用，离开页面时释放缩略图缓存，滚动时不要同时解码全部原图。"],
  ],
  excluded: [
    ["notebook-studio", "早期页面草稿", "先临时做个页面占位，不需要实现任何保存逻辑，后面再重新整理。"],
    ["copper-app", "不需要保留的临时测试", "测试一下按钮颜色，可以先用粉色和橙色做两个版本，不作为最终设计。"],
    ["city-guide", "临时查询", "这个先放一放，刚才的搜索条件不用保留。"],
    ["notebook-studio", "撤回的尝试", "前面那种布局先不要用了，回到上一版。"],
  ],
  uploaded: [
    ["copper-app", "补齐发布说明", "根据这次实际完成的变更写一份简短的发布说明，按修复、改进和已知限制整理。"],
    ["notebook-studio", "建立同步记录", "记录每次同步的开始时间、状态、数量和目标文档，界面只加载最近 30 次。"],
    ["city-guide", "修复收藏状态", "从详情页返回列表后，收藏状态没有更新。查清楚状态来源并做最小修复。"],
    ["copper-app", "清理无用配置", "清理已经不再使用的配置项，保留现有用户数据迁移逻辑。"],
    ["city-guide", "验证地点排序", "核对按距离排序的结果，距离相同的地点按名称稳定排序。"],
    ["notebook-studio", "整理操作说明", "给第一次使用的人写一段清楚的操作说明，从选择项目到第一次上传。"],
    ["copper-app", "检查快捷键", "检查窗口中的快捷键冲突，输入框聚焦时不要触发页面快捷键。"],
    ["city-guide", "处理网络错误", "加载失败时保留上一次结果，并给出重新加载入口。"],
  ],
  duplicate: [
    ["notebook-studio", "重复的设置要求", EXCLUSION_REQUEST],
    ["copper-app", "重复的导出要求", EXPORT_REQUEST],
    ["city-guide", "重复的搜索要求", SEARCH_REQUEST],
  ],
};

const RESEARCH = { session_id: "demo-independent-conversation", title: "独立研究笔记" };
const OVERLAP = { session_id: "demo-overlap-conversation", title: "持续整理应用体验" };

/** Age, conversation, project and text of the prompts that only a conversation's rule brings into scope. */
const EXTRAS = [
  [
    2 * HOUR,
    RESEARCH,
    "research-notes",
    "只追踪这一个研究对话，不需要把整个项目加入白名单。请保留之前讨论的全部原始输入。",
  ],
  [70 * DAY, RESEARCH, "research-notes", "整理一下研究假设，把未验证的问题和已有结论分别写清楚。"],
  [120 * DAY, RESEARCH, "research-notes", "先为这个研究建立一个简洁的目录，后续笔记都放在同一个对话中。"],
  [
    72 * HOUR,
    OVERLAP,
    "copper-app",
    "这个对话单独追踪最近 240 小时，因此三天前的输入仍应收录，项目本身只设置了最近 36 小时。",
  ],
];

const projectPath = (name) => `/Projects/${name}`;

export function demoProject(name, lookback_hours, enabled = true) {
  return { path: projectPath(name), name, enabled, lookback_hours };
}

export function demoConfig() {
  return {
    codex_home: "/Users/demo/.codex",
    projects: [demoProject("notebook-studio", 48), demoProject("copper-app", 36), demoProject("city-guide", 168)],
    conversations: [
      { ...RESEARCH, enabled: true, lookback_hours: null },
      { ...OVERLAP, enabled: true, lookback_hours: 240 },
    ],
    server_url: SERVER_URL,
    collector_token: "",
    token_configured: true,
    excluded_keywords: [],
    daily_time: "21:00",
    auto_upload: true,
    start_at_login: false,
  };
}

/** Newest first. */
export function demoPrompts(now) {
  const prompt = (age, { session_id, title }, projectName, content) => ({
    project: projectPath(projectName),
    project_name: projectName,
    session_id,
    session_title: title,
    timestamp: timeText(now - age),
    preview: firstChars(content, 240),
    chars: codePoints(content).length,
    content,
  });
  const samples = Object.entries(SAMPLES)
    .flatMap(([status, rows]) => rows.map((row) => [status, ...row]))
    .map(([status, project, title, content], index) => ({
      id: `demo-prompt-${index}`,
      fingerprint: `demo-fingerprint-${index}`,
      status,
      ...prompt((95 * index + 22) * MINUTE, { session_id: `demo-session-${index}`, title }, project, content),
    }));
  // Shows that a title standing in for the project's name is not displayed as one.
  samples[0].project_name = LONG_TITLE;
  const extras = EXTRAS.map((extra, index) => ({
    id: `demo-extra-${index}`,
    fingerprint: `demo-extra-fingerprint-${index}`,
    status: "pending",
    ...prompt(...extra),
  }));
  return [...samples, ...extras].sort((left, right) => Date.parse(right.timestamp) - Date.parse(left.timestamp));
}

export function demoRun(batch, startedAt, count, message, document_url = SERVER_URL) {
  return {
    id: `demo-batch-${batch}`,
    started_at: timeText(startedAt),
    status: "uploaded",
    count,
    message,
    document_url,
  };
}

export function demoRuns(now) {
  return [
    demoRun("20261019-01", now - 19 * HOUR, 8, "上传成功，服务端已确认接收。"),
    demoRun("20261018-01", now - 43 * HOUR, 15, "上传成功，已跳过 3 条重复提示词。"),
  ];
}

/** Enough untracked conversations to give the picker a second page. */
export function archivedConversations(now) {
  return Array.from({ length: 120 }, (_, index) => index + 1).map((number) => ({
    session_id: `demo-archive-${number}`,
    title: `历史研究笔记 ${String(number).padStart(3, "0")}`,
    project: projectPath("archive"),
    updated_at: timeText(now - (150 + number) * DAY),
  }));
}

export const DEMO_UPDATE = {
  state: "available",
  current_version: "0.7.0",
  latest_version: "0.7.1",
  minimum_version: "0.7.0",
  update_required: false,
  notes: "改进更新检查与下载状态提示。\n保留本机追踪范围、排除记录和上传预览。",
  downloaded_bytes: 0,
  total_bytes: null,
  message: "有新版本可用。演示预览不会下载或安装软件。",
  error_kind: null,
  busy: false,
  can_install: true,
};
