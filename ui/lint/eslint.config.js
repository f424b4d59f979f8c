// Lint rules of the front end. The linter parses TypeScript with this package's own
// TypeScript 6: the project's compiler is the native TypeScript 7, which has no
// JavaScript API for the parser to use.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import featureBoundaries from './featureBoundaries.js';

export default defineConfig(
  { ignores: ['dist/**', 'node_modules/**', 'lint/node_modules/**'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['src/features/**/*.{ts,tsx}'],
    plugins: { quarn: featureBoundaries },
    rules: { 'quarn/feature-boundaries': 'error' },
  },
);
