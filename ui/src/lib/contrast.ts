// Colours readable against the sheet: the contrast ratio of two colours (as the web's
// accessibility guidelines define it) and a colour moved in lightness, its hue and saturation
// kept, until it reaches a ratio against a background.

export type Rgb = [number, number, number];

/** "#rgb" or "#rrggbb" (an alpha part ignored) as 0–255 channels; null for any other text. */
export function parseHex(value: string): Rgb | null {
  const digits = /^#([0-9a-f]{3,8})$/i.exec(value.trim())?.[1];
  if (!digits || digits.length === 5 || digits.length === 7) return null;
  const wide = digits.length <= 4 ? [...digits.slice(0, 3)].map((d) => d + d).join('') : digits.slice(0, 6);
  return [0, 2, 4].map((i) => parseInt(wide.slice(i, i + 2), 16)) as Rgb;
}

export function toHex([r, g, b]: Rgb): string {
  return `#${[r, g, b].map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;
}

function luminance([r, g, b]: Rgb): number {
  const linear = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

function toHsl([r, g, b]: Rgb): [number, number, number] {
  const [R, G, B] = [r / 255, g / 255, b / 255];
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === R ? (G - B) / d + (G < B ? 6 : 0) : max === G ? (B - R) / d + 2 : (R - G) / d + 4;
  return [h / 6, s, l];
}

function fromHsl([h, s, l]: [number, number, number]): Rgb {
  if (s === 0) return [l * 255, l * 255, l * 255];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const channel = (t: number) => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  return [channel(h + 1 / 3) * 255, channel(h) * 255, channel(h - 1 / 3) * 255];
}

/**
 * `color` as it is when it already reaches `ratio` against `background`; otherwise the same hue
 * and saturation made darker (on a light background) or lighter (on a dark one), by the least
 * step that reaches it. Texts that are no hex colour come back unchanged.
 */
export function readableOn(color: string, background: string, ratio = 4.5): string {
  const fg = parseHex(color);
  const bg = parseHex(background);
  if (!fg || !bg || contrastRatio(fg, bg) >= ratio) return color;
  const [h, s, l] = toHsl(fg);
  const darker = luminance(bg) > 0.18;
  // Lightness moves the contrast one way only: find the least move by halving.
  let near = l;
  let far = darker ? 0 : 1;
  for (let i = 0; i < 24; i++) {
    const mid = (near + far) / 2;
    if (contrastRatio(fromHsl([h, s, mid]), bg) >= ratio) far = mid;
    else near = mid;
  }
  // Written as hex, the channels round: the step goes on until the written colour reaches it too.
  const step = darker ? -0.002 : 0.002;
  let made = toHex(fromHsl([h, s, far]));
  while (contrastRatio(parseHex(made)!, bg) < ratio && far > 0 && far < 1) {
    far = Math.min(1, Math.max(0, far + step));
    made = toHex(fromHsl([h, s, far]));
  }
  return made;
}
