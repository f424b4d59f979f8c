/// <reference types="vitest/config" />
import { createServer, defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The page asks for everything its first frame needs at once: the Latin faces of its two
// fonts first, then the style sheet and the script. The script that puts back the saved look
// reads the local storage, which can keep the parser waiting while the web engine starts,
// so it moves behind those requests (it still runs before the body is painted).
function orderHead(): Plugin {
  return {
    name: 'quarn-order-head',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        const look = /\s*<script>\s*\/\/ The appearance the app last applied[\s\S]*?<\/script>/.exec(html);
        if (!look) throw new Error('the page has no script that puts back the saved look');
        const fonts = Object.keys(ctx.bundle ?? {})
          .filter((file) => /\/(inter|plus-jakarta-sans)-latin-wght-normal-[^/]+\.woff2$/.test(file))
          .sort()
          .map((file) => `<link rel="preload" as="font" type="font/woff2" href="./${file}" crossorigin>\n    `)
          .join('');
        const script = html.indexOf('<script type="module"');
        if (script < 0) throw new Error('the page has no script bundle');
        const requests = html.slice(0, script) + fonts + html.slice(script);
        return requests.replace(look[0], '').replace('</head>', `${look[0]}\n  </head>`);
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
  plugins: [react(), firstFrame(), orderHead()],
  build: {
    target: 'chrome102',
    assetsInlineLimit: 0,
    cssTarget: 'chrome102',
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
