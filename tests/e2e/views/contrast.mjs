// Contrast of every text and icon on the page against what is painted behind it, from
// computed styles: the background is the stack of elements under the element's centre
// (in paint order, down to the first opaque one) composited bottom-up; a gradient counts
// with each of its colours (the worst one decides). Text needs 4.5:1, large text (24 px,
// or 18.66 px bold) and icons 3:1. Text covered by another element is not judged.

/** Runs in the page; answers one record per text or icon below its threshold. */
export function findLowContrast() {
  const parse = (text) => {
    const m = text.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const parts = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
  };
  const over = (top, bottom) => ({
    r: top.r * top.a + bottom.r * (1 - top.a),
    g: top.g * top.a + bottom.g * (1 - top.a),
    b: top.b * top.a + bottom.b * (1 - top.a),
    a: 1,
  });
  const channel = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const lum = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (a, b) => {
    const x = lum(a);
    const y = lum(b);
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
  };
  const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');

  // Whether an element and all its ancestors are drawn (remembered for the whole walk).
  const drawn = new Map();
  const painted = (el) => {
    if (!el) return true;
    if (!drawn.has(el)) {
      const s = getComputedStyle(el);
      drawn.set(el, s.display !== 'none' && s.visibility !== 'hidden' && Number(s.opacity) !== 0 && painted(el.parentElement));
    }
    return drawn.get(el);
  };
  const visible = (el) => {
    if (el.closest('[aria-hidden="true"]:not(svg)')) return false;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0 || r.bottom <= 0 || r.right <= 0 || r.top >= innerHeight || r.left >= innerWidth) return false;
    return painted(el);
  };

  const layerOf = (e) => {
    const s = getComputedStyle(e);
    const colours = (s.backgroundImage.match(/rgba?\([^)]+\)/g) ?? []).map(parse);
    const fill = parse(s.backgroundColor);
    if (colours.length) return colours.map((c) => (fill && fill.a > 0 ? over(c, fill) : c));
    return fill && fill.a > 0 ? [fill] : [];
  };

  // Every background the element may show behind its content, or null when something
  // else is painted over it.
  const backgrounds = (el) => {
    const r = el.getBoundingClientRect();
    const x = Math.min(Math.max(r.left + r.width / 2, 0), innerWidth - 1);
    const y = Math.min(Math.max(r.top + r.height / 2, 0), innerHeight - 1);
    const stack = document.elementsFromPoint(x, y).filter((e) => !el.contains(e) || e === el).filter((e) => e === el || painted(e));
    const at = stack.indexOf(el);
    if (at < 0 || stack.slice(0, at).some((e) => !e.contains(el))) return null;
    const layers = [];
    for (const e of stack.slice(at)) {
      const options = layerOf(e);
      if (options.length) layers.push(options);
      if (options.length && options.every((o) => o.a >= 1)) break;
    }
    let results = [{ r: 255, g: 255, b: 255, a: 1 }];
    for (const options of layers.reverse()) {
      const next = [];
      for (const base of results) for (const o of options) next.push(over(o, base));
      results = next;
    }
    return results;
  };

  const low = [];
  const check = (el, what, min) => {
    const colour = parse(getComputedStyle(el).color);
    const under = backgrounds(el);
    if (!colour || colour.a === 0 || !under) return;
    let worst = Infinity;
    let behind = null;
    for (const bg of under) {
      const c = ratio(over(colour, bg), bg);
      if (c < worst) {
        worst = c;
        behind = bg;
      }
    }
    if (worst < min) low.push({ what, colour: hex(colour), background: hex(behind), ratio: Math.round(worst * 100) / 100, min });
  };

  // Final colours (no transition half way) and hit-testing of every element, also of
  // those that let the pointer through.
  const freeze = document.createElement('style');
  freeze.textContent = '*, *::before, *::after { transition: none !important; animation: none !important; pointer-events: auto !important; }';
  document.head.appendChild(freeze);

  for (const el of document.querySelectorAll('body *')) {
    if (el.closest('svg, [disabled]') && !el.matches('svg.lucide')) continue;
    if (el.matches('svg.lucide')) {
      if (visible(el)) check(el, `icon ${el.getAttribute('class')}`, 3);
      continue;
    }
    const text = Array.from(el.childNodes)
      .filter((n) => n.nodeType === Node.TEXT_NODE)
      .map((n) => n.data)
      .join('')
      .trim();
    if (!text || !visible(el)) continue;
    const s = getComputedStyle(el);
    const size = parseFloat(s.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
    check(el, text.slice(0, 60), large ? 3 : 4.5);
  }
  freeze.remove();
  return low;
}
