import js from "@eslint/js";
import globals from "globals";
import { oneWayImports } from "./ui/import-rule.js";

export default [
  { ignores: ["build/"] },
  js.configs.recommended,
  {
    rules: {
      eqeqeq: "error",
      "no-shadow": "error",
      "no-unused-vars": ["error", { ignoreRestSiblings: true }],
      "no-var": "error",
      "prefer-const": "error",
    },
  },
  {
    files: ["ui/**"],
    languageOptions: { globals: { ...globals.browser, COPPERLEAF_DEFAULT_SERVER_URL: "readonly" } },
    rules: {
      "no-console": "error",
      "no-restricted-properties": [
        "error",
        ...["innerHTML", "outerHTML", "insertAdjacentHTML"].map((property) => ({
          property,
          message: "Prompts and server messages are untrusted: build content from text with el().",
        })),
      ],
    },
  },
  {
    files: ["ui/src/**"],
    plugins: { page: { rules: { "one-way-imports": oneWayImports } } },
    rules: { "page/one-way-imports": "error" },
  },
  {
    // Tests run in Node and hand functions to the browser.
    files: ["tests/**"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  { files: ["bench/**"], languageOptions: { globals: globals.node } },
];
