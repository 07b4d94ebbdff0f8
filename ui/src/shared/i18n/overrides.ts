// Texts that take precedence over the message tables; only English and the two Chinese
// scripts have their own, every other language shows the English text.

export interface Override {
  en: string;
  "zh-Hans": string;
  "zh-Hant": string;
}

export const OVERRIDES: Readonly<Record<string, Override>> = {
  "settings.general.subtitle": {
    en: "App behavior and preferences for Windows.",
    "zh-Hans": "Windows 版的应用行为与偏好设置。",
    "zh-Hant": "Windows 版的應用程式行為與偏好設定。",
  },
  "row.enable_cleanup.desc.on": {
    en: "Rule-based cleanup runs before AI polish.",
    "zh-Hans": "基于规则的清理会在 AI 润色之前运行。",
    "zh-Hant": "基於規則的清理會在 AI 潤飾之前執行。",
  },
  "row.launch_at_login.desc": {
    en: "Start Quorlet when Windows boots up",
    "zh-Hans": "Windows 启动时自动运行 Quorlet",
    "zh-Hant": "Windows 開機時自動啟動 Quorlet",
  },
};
