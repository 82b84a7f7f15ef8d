// Covers of the book-like document cards: a gradient derived from the path alone, so a document
// keeps the same colours everywhere, and the tilt that follows the pointer over a card.

/** The 32-bit string hash (31 × h + code unit, wrapping) of the path's UTF-16 code units. */
function pathHash(path: string): number {
  let h = 0;
  for (let i = 0; i < path.length; i++) h = (Math.imul(31, h) + path.charCodeAt(i)) | 0;
  return h;
}

/** The CSS gradient of a document's cover. */
export function pathGradient(path: string): string {
  const h = pathHash(path);
  const hue1 = ((h % 360) + 360) % 360;
  const hue2 = (hue1 + 30) % 360;
  const angle = ((h >> 8) % 180) + 90; // the remainder keeps the dividend's sign: −89..269
  return `linear-gradient(${angle}deg, hsl(${hue1}, 40%, 35%) 0%, hsl(${hue2}, 35%, 25%) 100%)`;
}

export type CardSize = 'sm' | 'md' | 'lg';

export interface Tilt {
  rotateX: number;
  rotateY: number;
  sheenX: number;
  sheenY: number;
}

export const RESTING_TILT: Tilt = Object.freeze({ rotateX: 0, rotateY: 0, sheenX: 50, sheenY: 50 });

/** Only the larger cards tilt and shine. */
export function tilts(size: CardSize): boolean {
  return size !== 'sm';
}

/** The tilt for a pointer at (x, y) over a card's box; at most 8 degrees each way. */
export function tiltAt(x: number, y: number, box: { left: number; top: number; width: number; height: number }): Tilt {
  const fx = Math.min(1, Math.max(0, (x - box.left) / box.width));
  const fy = Math.min(1, Math.max(0, (y - box.top) / box.height));
  return { rotateY: (fx - 0.5) * 16, rotateX: (0.5 - fy) * 16, sheenX: fx * 100, sheenY: fy * 100 };
}

export function cardTransform(tilt: Tilt, hovering: boolean, pressed: boolean): string {
  const rx = hovering ? tilt.rotateX : 0;
  const ry = hovering ? tilt.rotateY : 0;
  const scale = pressed ? 0.97 : hovering ? 1.03 : 1;
  return `perspective(600px) rotateX(${rx}deg) rotateY(${ry}deg) scale(${scale})`;
}
