// A feature folder (src/features/<name>/) holds one view or dialog with its own hook and
// tests. It may import its own files, the shared folders (components, lib, api) and the page's
// bridge (shell.ts), but neither another feature nor the app shell (src/app/): what the shell
// offers every view reaches it through the shell context (lib/shellContext.ts), and whatever
// two features share lives in the shared folders. Import paths are resolved against the file
// that names them, so a feature's subfolders are held to the same rule.
import path from 'node:path';

const FEATURE_FILE = /^(.*)[/\\]features[/\\]([^/\\]+)[/\\]/;

const MESSAGE =
  "A feature does not import {{what}} ('{{source}}'). Code that features share goes to src/components/ " +
  '(controls) or src/lib/ (helpers and hooks); what the app shell offers a view comes through the shell ' +
  "context (lib/shellContext.ts) or the view's props.";

// What a relative import reaches outside its own feature, or null when it stays inside the rules.
function forbiddenTarget(file, source) {
  const feature = FEATURE_FILE.exec(file);
  if (!feature || !source.startsWith('.')) return null;
  const [, root, own] = feature;
  const target = path.relative(root, path.resolve(path.dirname(file), source)).split(path.sep);
  if (target[0] === 'app') return 'the app shell';
  if (target[0] === 'features' && target[1] !== undefined && target[1] !== own) return `the feature "${target[1]}"`;
  return null;
}

const rule = {
  meta: {
    type: 'problem',
    docs: { description: 'Keeps each feature folder apart from the other features and from the app shell.' },
    schema: [],
    messages: { crossing: MESSAGE },
  },
  create(context) {
    const check = (node) => {
      // import/export declarations and import() carry a literal source; `typeof import()` its argument
      const literal = node.source ?? node.argument?.literal ?? node.argument;
      if (literal?.type !== 'Literal' || typeof literal.value !== 'string') return;
      const what = forbiddenTarget(context.filename, literal.value);
      if (what) context.report({ node: literal, messageId: 'crossing', data: { what, source: literal.value } });
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
      TSImportType: check,
    };
  },
};

export default { rules: { 'feature-boundaries': rule } };
