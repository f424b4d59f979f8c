/// <reference types="vitest/config" />
import { createServer, defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The page asks for the Latin faces of its two fonts at once, before the style sheet
// names them, so that the first frame is already drawn in them.
function preloadFonts(): Plugin {
  return {
    name: 'quarn-preload-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        return Object.keys(ctx.bundle ?? {})
          .filter((file) => /\/(inter|plus-jakarta-sans)-latin-wght-normal-[^/]+\.woff2$/.test(file))
          .sort()
          .map((file) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'font', type: 'font/woff2', href: `./${file}`, crossorigin: '' },
            injectTo: 'head' as const,
          }));
      },
    },
  };
}

// The shell's first frame, rendered from the app's own components into the page's HTML, so
// the window paints it before the page's script has loaded (see src/app/FirstFrame.tsx).
function firstFrame(): Plugin {
  return {
    name: 'quarn-first-frame',
    apply: 'build',
    transformIndexHtml: {
      order: 'pre',
      async handler(html) {
        const server = await createServer({
          configFile: false,
          logLevel: 'error',
          appType: 'custom',
          server: { middlewareMode: true, hmr: false, ws: false },
        });
        try {
          const { firstFrameMarkup } = (await server.ssrLoadModule('/src/app/FirstFrame.tsx')) as { firstFrameMarkup: () => string };
          const root = '<div id="root"></div>';
          if (!html.includes(root)) throw new Error('the page has no empty root element for the first frame');
          return html.replace(root, `<div id="root">${firstFrameMarkup()}</div>`);
        } finally {
          await server.close();
        }
      },
    },
  };
}

// The page runs inside Qt WebEngine 6.4 (Chromium 102): lower syntax to that engine,
// never inline assets (fonts must stay real files of the embedded set).
export default defineConfig({
  base: './',
  plugins: [react(), firstFrame(), preloadFonts()],
  build: {
    target: 'chrome102',
    assetsInlineLimit: 0,
    cssTarget: 'chrome102',
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
