/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page runs inside Qt WebEngine 6.4 (Chromium 102): lower syntax to that engine,
// never inline assets (fonts must stay real files of the embedded set).
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    target: 'chrome102',
    assetsInlineLimit: 0,
    cssTarget: 'chrome102',
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
