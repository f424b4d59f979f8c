import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { LoaderMark } from './marks';
import { InstanceIcon } from './InstanceIcon';
import { Logo } from './Logo';

describe('loader mark', () => {
  it.each([
    ['NeoForge', 'neoforge'],
    ['fabric', 'fabric'],
    ['FORGE', 'forge'],
    ['Quilt', 'quilt'],
  ])('%s draws the %s mark', (loader, mark) => {
    expect(renderToStaticMarkup(<LoaderMark loader={loader} />)).toContain(`data-loader-mark="${mark}"`);
  });

  it.each(['Vanilla', '', 'liteloader'])('%j draws nothing', (loader) => {
    expect(renderToStaticMarkup(<LoaderMark loader={loader} />)).toBe('');
  });
});

describe('instance icon', () => {
  it('shows the custom image with the name as its text', () => {
    const html = renderToStaticMarkup(<InstanceIcon icon="custom" customImage="data:image/png;base64,AA==" name="Mi mundo" size={38} />);
    expect(html).toMatch(/^<img /);
    expect(html).toContain('alt="Mi mundo"');
  });

  it('falls back to oak planks when "custom" has no image', () => {
    expect(renderToStaticMarkup(<InstanceIcon icon="custom" customImage={null} name="x" />)).toContain('data-block="block:oak_planks"');
  });
});

describe('logo', () => {
  it('gives each drawing its own gradient ids and hides it from assistive technology', () => {
    const html = renderToStaticMarkup(
      <>
        <Logo />
        <Logo size={64} />
      </>,
    );
    const ids = [...html.matchAll(/ id="([^"]+)"/g)].map((m) => m[1]);
    expect(ids.length).toBe(12);
    expect(new Set(ids).size).toBe(12);
    expect(html.match(/aria-hidden="true"/g)?.length).toBe(2);
  });
});
