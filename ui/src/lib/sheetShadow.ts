// The sheet's shadow, pre-drawn. Painted directly, a blurred box-shadow is blurred again whenever
// any part of its box is painted, and the sheet's box lies inside the shadow's: every scrolled
// frame of the sheet paid for the blur. The same shadow drawn once into a small image and laid
// around the sheet as a nine-slice border image costs a copy of its edges, and nothing inside
// the sheet, where an outer shadow is never seen.
//
// The image holds a box with the sheet's corner radius and its shadow around it, the box itself
// cleared (an outer shadow is not painted under its box). Its corners are kept whole; the one
// pixel between them stretches along the edges, where the shadow's profile no longer changes.

import { whenPainted } from './deferred';

// As the style's `.sheet-shadow` box-shadow: 0 0 24px rgba(0, 0, 0, 0.12).
const SHEET_SHADOW = { blur: 24, color: 'rgba(0, 0, 0, 0.12)' } as const;

/** The nine-slice cut of the shadow for a corner radius, in CSS pixels. */
export function shadowSlices(radius: number): { outset: number; corner: number; size: number } {
  const { blur } = SHEET_SHADOW;
  // A corner reaches as far in as the radius and the blur's reach inside the box's edge.
  const corner = 2 * blur + Math.max(0, Math.ceil(radius));
  return { outset: blur, corner, size: 2 * corner + 1 };
}

function roundedBox(context: CanvasRenderingContext2D, x: number, y: number, side: number, radius: number): void {
  context.beginPath();
  context.roundRect(x, y, side, side, Math.min(radius, side / 2));
}

/**
 * Draws the shadow for `radius` at `scale` image pixels per CSS pixel onto a canvas; null where
 * the page cannot draw it (the box-shadow then stays).
 */
function drawOnCanvas(radius: number, scale: number): HTMLCanvasElement | null {
  const { blur, color } = SHEET_SHADOW;
  const { outset, size } = shadowSlices(radius);
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = size * scale;
  const context = canvas.getContext('2d');
  if (!context || typeof context.roundRect !== 'function') return null;
  const side = size - 2 * outset;
  // Only the shadow lands on the canvas: the box is drawn a canvas away to its left, its shadow
  // thrown back into place. Shadow offsets and blur are in image pixels, whatever the transform;
  // a canvas blur of b is a CSS blur radius of b, both a Gaussian of b / 2.
  const away = size * scale;
  context.shadowColor = color;
  context.shadowBlur = blur * scale;
  context.shadowOffsetX = away;
  context.scale(scale, scale);
  context.fillStyle = '#000';
  roundedBox(context, outset - size, outset, side, radius);
  context.fill();
  context.shadowColor = 'transparent';
  context.globalCompositeOperation = 'destination-out';
  roundedBox(context, outset, outset, side, radius);
  context.fill();
  return canvas;
}

/** The shadow's image for `radius` at `scale`, as a PNG; null where the page cannot draw it. */
async function drawSheetShadow(radius: number, scale: number): Promise<Blob | null> {
  const canvas = drawOnCanvas(radius, scale);
  if (!canvas) return null;
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), 'image/png'));
}

const pageScale = () => Math.max(1, Math.ceil(window.devicePixelRatio || 1));

// Images drawn ahead of the main view, by radius and scale: their address, whether it has been
// decoded, and when it is (false where it cannot be).
interface DrawnAhead {
  url: string;
  decoded: boolean;
  ready: Promise<boolean>;
}
const drawnAhead = new Map<string, DrawnAhead>();

/**
 * Draws the shadow for `radius` ahead of the first screen: the blur of the box-shadow, painted
 * directly around the whole sheet, is a good part of that screen's first frame, while the image
 * is a small canvas's. Where the image has been decoded by the time the sheet shows, the sheet
 * never paints the box-shadow.
 */
export function drawShadowAhead(radius: number): void {
  const key = `${radius}@${pageScale()}`;
  if (drawnAhead.has(key)) return;
  const canvas = drawOnCanvas(radius, pageScale());
  if (!canvas) return;
  const image = new Image();
  image.src = canvas.toDataURL('image/png');
  const ahead: DrawnAhead = { url: image.src, decoded: false, ready: Promise.resolve(false) };
  ahead.ready = image.decode().then(
    () => (ahead.decoded = true),
    () => false,
  );
  drawnAhead.set(key, ahead);
}

function layImage(node: HTMLElement, url: string, radius: number, scale: number): void {
  const { outset, corner } = shadowSlices(radius);
  node.style.setProperty('--shadow-image', `url("${url}")`);
  node.style.setProperty('--shadow-slice', String(corner * scale));
  node.style.setProperty('--shadow-corner', `${corner}px`);
  node.style.setProperty('--shadow-outset', `${outset}px`);
  node.classList.add('drawn');
}

/**
 * Lays the pre-drawn shadow for the sheet's corner `radius` around `node` (class `drawn` and the
 * properties the style reads): at once where it was drawn ahead and has been decoded, as soon as
 * it is where it is still decoding, else once the first screen has painted; again for each new
 * radius. Until its image is there, and where it cannot be, the node keeps its box-shadow.
 */
export function preDrawnShadow(node: HTMLElement, radius: number): { update(radius: number): void; destroy(): void } {
  let wanted = radius;
  let url: string | null = null;
  const draw = (radius: number) => {
    wanted = radius;
    const scale = pageScale();
    const ahead = drawnAhead.get(`${radius}@${scale}`);
    if (ahead?.decoded) {
      layImage(node, ahead.url, radius, scale);
      return;
    }
    node.classList.remove('drawn');
    if (ahead) {
      void ahead.ready.then((decoded) => decoded && wanted === radius && layImage(node, ahead.url, radius, scale));
      return;
    }
    void whenPainted()
      .then(() => (wanted === radius ? drawSheetShadow(radius, scale) : null))
      .then((blob) => {
        if (wanted !== radius || !blob) return;
        const old = url;
        url = URL.createObjectURL(blob);
        layImage(node, url, radius, scale);
        if (old) URL.revokeObjectURL(old);
      })
      .catch(() => {});
  };
  draw(radius);
  return {
    update: (next) => next !== wanted && draw(next),
    destroy() {
      wanted = NaN;
      if (url) URL.revokeObjectURL(url);
    },
  };
}
