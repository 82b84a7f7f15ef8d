// The right rail's geometry: which of the context's items become ticks on a track of height H,
// where they stand, how they swell and their labels fan out around the pointer or the handle,
// and which scroll fraction a click or a drag asks for. Everything is a function of a few values.

export const TICK_MIN_SPACING = 20;
export const INFLUENCE_RADIUS = 70;
export const MAX_DISPLACEMENT = 30;
export const THINNED_EMPHASIS = 4;
export const HOVER_BAND = 50;
export const LABEL_MIN_SPACING = 30;
export const LABEL_PASSES = 3;
export const MIN_HANDLE = 16;
export const DEFAULT_VIEWPORT_FRACTION = 0.1;

export interface RailItem {
  id: string;
  label: string;
  level?: number;
}

export interface TickSelection {
  /** Indices into the item list, in list order. */
  indices: number[];
  thinned: boolean;
}

const fits = (count: number, height: number) => count <= 1 || height / (count - 1) >= TICK_MIN_SPACING;

/** Every item while they fit 20 px apart; else the upper levels; else a sample of them. */
export function selectTicks(items: readonly RailItem[], height: number): TickSelection {
  const n = items.length;
  const all = items.map((_, i) => i);
  const result = (indices: number[]) => ({ indices, thinned: indices.length < n });
  if (fits(n, height)) return result(all);
  const upper = all.filter((i) => (items[i].level ?? 0) <= 1);
  const m = upper.length;
  if (fits(m, height)) return result(upper);
  const top = all.filter((i) => (items[i].level ?? 0) === 0);
  if (top.length > 1 && fits(top.length, height)) return result(top);
  const c = Math.max(2, Math.floor(height / TICK_MIN_SPACING));
  const sample: number[] = [];
  for (let j = 0; j < c; j++) sample.push(upper[Math.floor((j * (m - 1)) / (c - 1) + 0.5)]);
  return result(sample);
}

/** A tick's place: its index among all n items spread over the track. */
export function tickY(index: number, count: number, height: number): number {
  return count <= 1 ? height / 2 : (index / (count - 1)) * height;
}

export interface Handle {
  height: number;
  top: number;
  progress: number;
}

export function handleGeometry(height: number, scrollFraction = 0, viewportFraction = DEFAULT_VIEWPORT_FRACTION): Handle {
  const handle = Math.max(MIN_HANDLE, viewportFraction * height);
  return { height: handle, top: scrollFraction * (height - handle), progress: scrollFraction * height };
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The fraction a press at y on the click strip asks for: the handle centred on the pointer. */
export function clickFraction(y: number, trackHeight: number, handleHeight: number): number {
  if (trackHeight <= handleHeight) return 0;
  return clamp01((y - handleHeight / 2) / (trackHeight - handleHeight));
}

/** The fraction a drag asks for, the handle keeping the point where it was grabbed. */
export function dragFraction(y: number, grabOffset: number, trackHeight: number, handleHeight: number): number {
  if (trackHeight <= handleHeight) return 0;
  return clamp01((y - grabOffset) / (trackHeight - handleHeight));
}

/** The hover position for a pointer at (x, y), or null once it leaves the 50 px band. */
export function hoverPosition(pointerX: number, pointerY: number, track: { right: number; top: number }): number | null {
  const d = track.right - pointerX;
  return d < 0 || d > HOVER_BAND ? null : pointerY - track.top;
}

export interface TickState {
  index: number;
  item: RailItem;
  y: number;
  passed: boolean;
  /** Drawn at all: the first tick only while the list is thinned. */
  drawn: boolean;
  tickOpacity: number;
  widthScale: number;
  labelOpacity: number;
  labelScale: number;
  /** Displacement of the label from the tick, after spreading. */
  labelOffset: number;
  labelVisible: boolean;
}

export interface RailInput {
  items: readonly RailItem[];
  height: number;
  activeId?: string | null;
  scrollFraction?: number;
  viewportFraction?: number;
  hovered: boolean;
  dragging: boolean;
  hoverY: number | null;
}

export interface RailLayout {
  ticks: TickState[];
  thinned: boolean;
  handle: Handle;
}

function passedUpTo(items: readonly RailItem[], activeId: string | null | undefined): number {
  if (activeId === null || activeId === undefined) return -1;
  return items.findIndex((item) => item.id === activeId);
}

/** Pushes apart labels closer than 30 px, in three passes from top to bottom. */
export function spreadLabels(positions: readonly number[]): number[] {
  const order = positions.map((_, i) => i).sort((a, b) => positions[a] - positions[b]);
  const placed = order.map((i) => positions[i]);
  for (let pass = 0; pass < LABEL_PASSES; pass++) {
    for (let k = 0; k + 1 < placed.length; k++) {
      const gap = placed[k + 1] - placed[k];
      if (gap < LABEL_MIN_SPACING) {
        const half = (LABEL_MIN_SPACING - gap) / 2;
        placed[k] -= half;
        placed[k + 1] += half;
      }
    }
  }
  const out = new Array<number>(positions.length);
  order.forEach((i, k) => (out[i] = placed[k]));
  return out;
}

export function railLayout(input: RailInput): RailLayout {
  const { items, height } = input;
  const n = items.length;
  const { indices, thinned } = selectTicks(items, height);
  const handle = handleGeometry(height, input.scrollFraction ?? 0, input.viewportFraction ?? DEFAULT_VIEWPORT_FRACTION);
  const lastPassed = passedUpTo(items, input.activeId);
  const active = input.hovered || input.dragging;
  const focus = input.dragging ? handle.top + handle.height / 2 : input.hoverY;
  const labelsShow = input.hovered && !input.dragging;

  const ticks: TickState[] = indices.map((index, k) => {
    const passed = index <= lastPassed;
    return {
      index,
      item: items[index],
      y: tickY(index, n, height),
      passed,
      drawn: thinned || k > 0,
      tickOpacity: passed ? 0.5 : 0.2,
      widthScale: 1,
      labelOpacity: 0,
      labelScale: 0.85,
      labelOffset: 0,
      labelVisible: false,
    };
  });
  if (!active || focus === null) return { ticks, thinned, handle };

  const emphasised = new Set<number>();
  if (thinned) {
    [...ticks.keys()]
      .sort((a, b) => Math.abs(ticks[a].y - focus) - Math.abs(ticks[b].y - focus))
      .slice(0, THINNED_EMPHASIS)
      .forEach((k) => emphasised.add(k));
  }
  ticks.forEach((tick, k) => {
    const delta = tick.y - focus;
    const distance = Math.abs(delta);
    const p = Math.max(0, 1 - distance / INFLUENCE_RADIUS);
    tick.labelScale = 0.85 + 0.35 * p;
    if (thinned && !emphasised.has(k)) {
      tick.tickOpacity = tick.passed ? 0.35 : 0.12;
      return;
    }
    const size = distance < INFLUENCE_RADIUS ? MAX_DISPLACEMENT * Math.sin(((distance / INFLUENCE_RADIUS) * Math.PI) / 2) : MAX_DISPLACEMENT;
    tick.labelOffset = delta < 0 ? -size : size;
    tick.labelOpacity = labelsShow ? p : 0;
    tick.tickOpacity = Math.max(tick.tickOpacity, p);
    tick.widthScale = 1 + 0.4 * p;
  });

  const shown = ticks.filter((tick) => tick.labelOpacity > 0.05);
  const spread = spreadLabels(shown.map((tick) => tick.y + tick.labelOffset));
  shown.forEach((tick, k) => {
    tick.labelOffset = spread[k] - tick.y;
    tick.labelVisible = true;
  });
  return { ticks, thinned, handle };
}
