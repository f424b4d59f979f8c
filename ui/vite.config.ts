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
        const bundle = /<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
        if (!bundle) throw new Error('the page has no script bundle');
        // The bundle is fetched and compiled at once but run only after the first frame has
        // been painted: a deferred module runs right after the parser, before the engine
        // paints, and would keep the window blank until it has finished.
        const preload = `<link rel="modulepreload" crossorigin href="${bundle[1]}">`;
        const requests = html.slice(0, bundle.index) + fonts + preload + html.slice(bundle.index + bundle[0].length);
        return requests
          .replace(look[0], '')
          .replace('</head>', `${look[0]}\n  </head>`)
          .replace('</body>', `${startAfterFirstFrame(bundle[1])}\n  </body>`);
      },
    },
  };
}

// Starts the page's script once the first frame has been painted, or after a moment when the
// engine paints no frame (a window not shown yet gets no animation frames).
function startAfterFirstFrame(src: string): string {
  return `<script>
      (function () {
        var started = false;
        function start() {
          if (started) return;
          started = true;
          var script = document.createElement('script');
          script.type = 'module';
          script.crossOrigin = '';
          script.src = ${JSON.stringify(src)};
          document.body.appendChild(script);
        }
        requestAnimationFrame(function () {
          setTimeout(start);
        });
        setTimeout(start, 250);
      })();
    </script>`;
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
