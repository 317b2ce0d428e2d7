// The lint rule that keeps the page's imports pointing one way: down the layers, and never in a circle.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const SOURCES = fileURLToPath(new URL("src", import.meta.url));

/** What each layer may import from, besides itself. So flows cannot draw, and views cannot reach the back end. */
const LAYERS = {
  "main.js": ["flows", "views", "widgets"],
  flows: ["backend", "views", "model", "base"],
  backend: ["model", "base"],
  views: ["widgets", "model", "base"],
  widgets: ["model", "base"],
  model: ["base"],
  base: [],
};

const nameOf = (file) => path.relative(SOURCES, file);

const layerOf = (file) => nameOf(file).split(path.sep)[0];

/** The statements of a module that import or re-export, each with the file that it names. */
function importsOf(program, file) {
  return program.body
    .filter((node) => node.source)
    .map((node) => ({ node, target: path.resolve(path.dirname(file), node.source.value) }));
}

/** A chain of imports that leads from one file to another, if there is one. */
function findChain(from, to, parse, visited = new Set()) {
  if (from === to) return [to];
  if (visited.has(from) || !fs.existsSync(from)) return null;
  visited.add(from);
  for (const { target } of importsOf(parse(fs.readFileSync(from, "utf8")), from)) {
    const rest = findChain(target, to, parse, visited);
    if (rest) return [from, ...rest];
  }
  return null;
}

export const oneWayImports = {
  meta: {
    messages: {
      layer: "{{from}} may not import from {{to}}. Move the function down, or hand it in from main.js.",
      cycle: "This import closes a circle: {{chain}}.",
      dynamic: "The page is one bundle: import at the top of the module.",
      unresolved: "Name the module's file as it is, with its extension, so that its imports can be followed.",
    },
  },

  create(context) {
    const { filename, languageOptions } = context;
    const parse = (text) => languageOptions.parser.parse(text, { ecmaVersion: "latest", sourceType: "module" });

    function check({ node, target }) {
      // The bundler would find a file by other names too, and a circle through one of those would go unseen.
      if (!fs.statSync(target, { throwIfNoEntry: false })?.isFile()) {
        context.report({ node, messageId: "unresolved" });
        return;
      }
      const [from, to] = [filename, target].map(layerOf);
      if (from !== to && !LAYERS[from]?.includes(to)) {
        context.report({ node, messageId: "layer", data: { from, to } });
        return;
      }
      const chain = findChain(target, filename, parse);
      if (chain)
        context.report({ node, messageId: "cycle", data: { chain: [filename, ...chain].map(nameOf).join(" → ") } });
    }

    return {
      Program: (program) => importsOf(program, filename).forEach(check),
      ImportExpression: (node) => context.report({ node, messageId: "dynamic" }),
    };
  },
};
