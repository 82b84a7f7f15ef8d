import { describe, expect, it } from 'vitest';
import { clickFraction, dragFraction, handleGeometry, hoverPosition, railLayout, selectTicks, spreadLabels, tickY, type RailItem } from './rail';

const items = (levels: number[]): RailItem[] => levels.map((level, i) => ({ id: `h${i}`, label: `Heading ${i}`, level }));
const repeat = (level: number, count: number) => new Array<number>(count).fill(level);

describe('thinning on a 400 px track', () => {
  it('21 items of level 0 are 20 px apart: all shown', () => {
    const selection = selectTicks(items(repeat(0, 21)), 400);
    expect(selection).toEqual({ indices: [...Array(21).keys()], thinned: false });
    expect(tickY(1, 21, 400) - tickY(0, 21, 400)).toBe(20);
  });

  it('50 items of levels 0 and 1, ten of level 0: the ten', () => {
    const levels = Array.from({ length: 50 }, (_, i) => (i % 5 === 0 ? 0 : 1));
    const selection = selectTicks(items(levels), 400);
    expect(selection.indices).toEqual([0, 5, 10, 15, 20, 25, 30, 35, 40, 45]);
    expect(selection.thinned).toBe(true);
  });

  it('50 items of level 0: 20 sampled, the first and the last among them', () => {
    const { indices, thinned } = selectTicks(items(repeat(0, 50)), 400);
    expect(thinned).toBe(true);
    expect(indices).toHaveLength(20);
    expect(indices[0]).toBe(0);
    expect(indices[19]).toBe(49);
    expect(new Set(indices).size).toBe(20);
    // j × 49 / 19 with halves rounded up: 2.578… → 3, 5.157… → 5.
    expect(indices.slice(0, 3)).toEqual([0, 3, 5]);
  });

  it('levels below 1 give way first', () => {
    // 60 items, 15 of them of level 0 or 1: 400 / 14 ≥ 20 keeps those 15.
    const levels = Array.from({ length: 60 }, (_, i) => (i % 4 === 0 ? (i % 8 === 0 ? 0 : 1) : 2));
    expect(selectTicks(items(levels), 400).indices).toEqual(levels.flatMap((l, i) => (l <= 1 ? [i] : [])));
  });

  it('a track too short for two ticks still shows the first and the last', () => {
    expect(selectTicks(items(repeat(0, 10)), 10).indices).toEqual([0, 9]);
  });

  it('one item stands at the middle and is not drawn; its label shows on hover', () => {
    const layout = railLayout({ items: items([0]), height: 400, hovered: true, dragging: false, hoverY: 200 });
    expect(layout.ticks).toHaveLength(1);
    expect(layout.ticks[0]).toMatchObject({ y: 200, drawn: false, labelVisible: true, labelOpacity: 1 });
  });
});

describe('emphasis and labels', () => {
  const base = { items: items(repeat(0, 21)), height: 400, dragging: false };

  it('at rest: faint ticks, passed ones stronger, no labels', () => {
    const layout = railLayout({ ...base, activeId: 'h3', hovered: false, hoverY: null });
    expect(layout.ticks.map((t) => t.tickOpacity).slice(0, 5)).toEqual([0.5, 0.5, 0.5, 0.5, 0.2]);
    expect(layout.ticks.every((t) => !t.labelVisible && t.labelScale === 0.85 && t.widthScale === 1)).toBe(true);
    expect(layout.ticks[0].drawn).toBe(false);
  });

  it('labels show only for ticks less than 66.5 px from the pointer', () => {
    const layout = railLayout({ ...base, hovered: true, hoverY: 200 });
    const visible = layout.ticks.filter((t) => t.labelVisible).map((t) => Math.round(t.y));
    expect(visible).toEqual([140, 160, 180, 200, 220, 240, 260]);
    const under = layout.ticks.find((t) => Math.round(t.y) === 200)!;
    expect(under).toMatchObject({ labelOpacity: 1, tickOpacity: 1, widthScale: 1.4 });
    expect(under.labelScale).toBeCloseTo(1.2);
  });

  it('spreading keeps the labels in order and moves apart those closer than 30 px', () => {
    const layout = railLayout({ ...base, hovered: true, hoverY: 200 });
    const shown = layout.ticks.filter((t) => t.labelVisible);
    const places = shown.map((t) => t.y + t.labelOffset);
    for (let k = 1; k < places.length; k++) expect(places[k]).toBeGreaterThan(places[k - 1]);
    // Next to the pointer the fan-out alone leaves them under 30 px apart; the passes widen that.
    const middle = shown.findIndex((t) => Math.round(t.y) === 200);
    expect(places[middle + 1] - places[middle]).toBeGreaterThan(25);
  });

  it('while dragging the handle is the focus and no label shows', () => {
    const layout = railLayout({ ...base, hovered: true, dragging: true, hoverY: null, scrollFraction: 1, viewportFraction: 0.25 });
    expect(layout.handle).toEqual({ height: 100, top: 300, progress: 400 });
    expect(layout.ticks.some((t) => t.labelVisible)).toBe(false);
    // The handle's centre (350) stands 10 px from the ticks at 340 and 360.
    expect(layout.ticks.find((t) => Math.round(t.y) === 360)!.widthScale).toBeCloseTo(1 + 0.4 * (1 - 10 / 70), 5);
  });

  it('a thinned list swells only the four ticks nearest the focus', () => {
    const layout = railLayout({ items: items(repeat(0, 50)), height: 400, hovered: true, dragging: false, hoverY: 200 });
    const swollen = layout.ticks.filter((t) => t.widthScale > 1);
    expect(swollen.length).toBeLessThanOrEqual(4);
    expect(layout.ticks.filter((t) => t.labelVisible).length).toBeLessThanOrEqual(4);
    const far = layout.ticks.find((t) => Math.abs(t.y - 200) > 100)!;
    expect(far).toMatchObject({ tickOpacity: 0.12, labelOffset: 0, labelOpacity: 0 });
  });

  it('spreadLabels leaves labels far apart alone and pushes close ones symmetrically', () => {
    expect(spreadLabels([0, 100])).toEqual([0, 100]);
    expect(spreadLabels([110, 100])).toEqual([120, 90]);
  });
});

describe('handle, clicks and drags', () => {
  it('takes 16 px at least and 0.1 of the track without a viewport fraction', () => {
    expect(handleGeometry(400)).toEqual({ height: 40, top: 0, progress: 0 });
    expect(handleGeometry(100, 0.5, 0.01)).toEqual({ height: 16, top: 42, progress: 50 });
  });

  it.each([
    [200, 400, 40, 0.5],
    [0, 400, 40, 0],
    [400, 400, 40, 1],
    [100, 16, 16, 0], // a track no taller than the handle scrolls nowhere
  ])('a click at %d on a %d px track with a %d px handle asks for %d', (y, h, handle, fraction) =>
    expect(clickFraction(y, h, handle)).toBe(fraction));

  it('a drag keeps the grab point; past the ends it clamps', () => {
    expect(dragFraction(190, 10, 400, 40)).toBe(0.5);
    expect(dragFraction(900, 10, 400, 40)).toBe(1);
    expect(dragFraction(-50, 10, 400, 40)).toBe(0);
  });

  it('the hover band is 50 px from the right edge', () => {
    const track = { right: 1000, top: 52 };
    expect(hoverPosition(960, 252, track)).toBe(200);
    expect(hoverPosition(940, 252, track)).toBeNull();
    expect(hoverPosition(1001, 252, track)).toBeNull();
  });
});
