// Colours name roles, not tones: each is a variable of the theme (src/index.css), so a
// class such as `bg-surface/85` or `text-muted` is right in every theme.
const role = (name) => `rgba(var(--quarn-c-${name}), <alpha-value>)`;

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        canvas: role('canvas'),
        inset: role('inset'),
        surface: role('surface'),
        raised: role('raised'),
        hover: role('hover'),
        tint: role('tint'),
        ink: role('ink'),
        fg: role('fg'),
        soft: role('soft'),
        muted: role('muted'),
        subtle: role('subtle'),
        warn: role('warn'),
        error: role('error'),
        success: role('success'),
        line: 'var(--quarn-line)',
        divider: 'var(--quarn-divider)',
        accent: 'rgba(var(--quarn-accent-rgb), <alpha-value>)',
        'accent-text': 'var(--quarn-accent-text)',
        'on-accent': 'var(--quarn-on-accent)',
      },
      fontFamily: {
        sans: ['"Inter Variable"', 'system-ui', 'sans-serif'],
        display: ['"Plus Jakarta Sans Variable"', '"Inter Variable"', 'sans-serif'],
      },
    },
  },
  plugins: [],
  // The variables behind transforms, filters, rings and shadows are set only on the elements
  // that use such a class, not on every element: style recalculation of a view then costs a
  // quarter of what it did.
  experimental: { optimizeUniversalDefaults: true },
};
