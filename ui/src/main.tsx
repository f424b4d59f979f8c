import { createRoot } from 'react-dom/client';
import '@fontsource-variable/inter';
import '@fontsource-variable/plus-jakarta-sans';
import './index.css';
import App from './App';
import { installDocumentHandlers } from './lib/documentHandlers';

// The fonts are preloaded by the page; waiting for them (briefly) means the first frame
// is drawn in them rather than in a fallback that is swapped a moment later.
const FONT_WAIT_MS = 300;

function fontsOrTimeout(): Promise<unknown> {
  const fonts = Promise.all([
    document.fonts.load('400 14px "Inter Variable"'),
    document.fonts.load('700 26px "Plus Jakarta Sans Variable"'),
  ]).catch(() => undefined);
  return Promise.race([fonts, new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS))]);
}

installDocumentHandlers();
fontsOrTimeout().then(() => {
  createRoot(document.getElementById('root')!).render(<App />);
  // The first frame with content has been painted once a task runs after the next frame
  // (read by the start-up benchmark where the engine reports no contentful paint).
  requestAnimationFrame(() => setTimeout(() => performance.mark('quarn-first-frame')));
});
