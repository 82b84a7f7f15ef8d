import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sidecar } from '../generated/types';

// The command wrappers, answered by each test.
const client = {
  getSidecar: vi.fn(),
  saveSidecar: vi.fn(),
};
vi.mock('../generated/commands', () => ({ commandBindings: client }));

let store: typeof import('./viewState');
let session: typeof import('../session/session').session;

const ok = (data: unknown) => ({ status: 'ok', data });
const stored = (scroll: number, extra: Partial<Sidecar> = {}): Sidecar => ({
  version: 1,
  view: { scroll_position: scroll, collapsed_keys: [], column_widths: null, sort_column: null, sort_direction: null },
  annotations: [],
  ...extra,
});

/** Answers for get_sidecar that the test releases by hand, in any order. */
function heldAnswers() {
  const held = new Map<string, (value: unknown) => void>();
  client.getSidecar.mockImplementation((path: string) => new Promise((resolve) => held.set(path, resolve)));
  return (path: string, value: unknown) => held.get(path)!(value);
}

const saves = () => client.saveSidecar.mock.calls.map(([path, sidecar]) => [path, sidecar.view.scroll_position]);
const open = (path: string | null) => session.show(path, null);

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  client.getSidecar.mockReset();
  client.saveSidecar.mockReset();
  client.saveSidecar.mockResolvedValue(ok(null));
  session = (await import('../session/session')).session;
  store = await import('./viewState');
});

afterEach(() => vi.useRealTimers());

describe('fetching', () => {
  it('follows the current document; a reply for a document left meanwhile is ignored', async () => {
    const answer = heldAnswers();
    open('/a.md');
    open('/b.md');
    answer('/b.md', ok(stored(0.2)));
    answer('/a.md', ok(stored(0.9)));
    await vi.runAllTimersAsync();
    expect(store.sidecarFetchedFor.current).toBe('/b.md');
    expect(store.currentViewState().scroll_position).toBe(0.2);
  });

  it.each([
    ['an error answer', () => Promise.resolve({ status: 'error', error: 'bad' })],
    ['a failed call', () => Promise.reject(new Error('bridge failure'))],
    ['no sidecar', () => Promise.resolve(ok(null))],
  ])('%s leaves the defaults', async (_, answer) => {
    client.getSidecar.mockImplementation(answer);
    open('/a.md');
    await vi.runAllTimersAsync();
    expect(store.currentSidecar.current).toBeNull();
    expect(store.sidecarFetchedFor.current).toBe('/a.md');
    expect(store.currentViewState()).toEqual(store.defaultViewState());
  });

  it('keeps the sidecar when the library view is shown, and fetches nothing', async () => {
    client.getSidecar.mockResolvedValue(ok(stored(0.4)));
    open('/a.md');
    await vi.runAllTimersAsync();
    open(null);
    await vi.runAllTimersAsync();
    expect(client.getSidecar).toHaveBeenCalledTimes(1);
    expect(store.currentSidecar.current?.view?.scroll_position).toBe(0.4);
  });
});

describe('saving', () => {
  it('waits 500 ms after the last change, each change restarting the wait', async () => {
    client.getSidecar.mockResolvedValue(ok(null));
    open('/a.md');
    await vi.runAllTimersAsync();
    store.updateViewState({ scroll_position: 0.1 });
    await vi.advanceTimersByTimeAsync(400);
    store.updateViewState({ scroll_position: 0.3 });
    await vi.advanceTimersByTimeAsync(400);
    expect(saves()).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(saves()).toEqual([['/a.md', 0.3]]);
  });

  it('creates a sidecar for a document without one, and keeps a received one whole', async () => {
    client.getSidecar.mockResolvedValueOnce(ok(null));
    open('/a.csv');
    await vi.runAllTimersAsync();
    store.updateViewState({ sort_column: 2, sort_direction: 'Desc' });
    await vi.runAllTimersAsync();
    expect(client.saveSidecar.mock.calls[0]).toEqual([
      '/a.csv',
      { version: 1, view: { scroll_position: 0, collapsed_keys: [], column_widths: null, sort_column: 2, sort_direction: 'Desc' }, annotations: [] },
    ]);

    const rich = stored(0.5, { annotations: [{ id: 'n1' } as never], cover: { color: '#a07840' } as never });
    client.getSidecar.mockResolvedValueOnce(ok(rich));
    open('/b.md');
    await vi.runAllTimersAsync();
    store.updateViewState({ scroll_position: 0.6 });
    await vi.runAllTimersAsync();
    expect(client.saveSidecar.mock.calls[1]).toEqual(['/b.md', { ...rich, view: { ...rich.view!, scroll_position: 0.6 } }]);
  });

  it('a save pending when the document changes goes at once to its own document only', async () => {
    client.getSidecar.mockImplementation((path: string) => Promise.resolve(ok(path === '/a.md' ? stored(0.1) : null)));
    open('/a.md');
    await vi.runAllTimersAsync();
    store.updateViewState({ scroll_position: 0.75 });
    await vi.advanceTimersByTimeAsync(200);
    open('/b.md');
    expect(saves()).toEqual([['/a.md', 0.75]]);
    await vi.runAllTimersAsync();
    expect(saves()).toEqual([['/a.md', 0.75]]);
    expect(store.currentViewState().scroll_position).toBe(0);
  });

  it('a change made before the sidecar arrived joins it instead of replacing it', async () => {
    const answer = heldAnswers();
    open('/a.csv');
    store.updateViewState({ sort_column: 1, sort_direction: 'Asc' });
    answer('/a.csv', ok(stored(0.4, { annotations: [{ id: 'kept' } as never] })));
    await vi.runAllTimersAsync();
    const [path, sidecar] = client.saveSidecar.mock.calls[0];
    expect(path).toBe('/a.csv');
    expect(sidecar.view).toMatchObject({ scroll_position: 0.4, sort_column: 1, sort_direction: 'Asc' });
    expect(sidecar.annotations).toEqual([{ id: 'kept' }]);
  });

  it('a failed save is ignored and the next change saves again', async () => {
    client.getSidecar.mockResolvedValue(ok(null));
    client.saveSidecar.mockRejectedValueOnce(new Error('bridge failure'));
    open('/a.md');
    await vi.runAllTimersAsync();
    store.updateViewState({ scroll_position: 0.2 });
    await vi.runAllTimersAsync();
    store.updateViewState({ scroll_position: 0.4 });
    await vi.runAllTimersAsync();
    expect(saves()).toEqual([['/a.md', 0.2], ['/a.md', 0.4]]);
  });

  it('leaving for the library view sends the pending save', async () => {
    client.getSidecar.mockResolvedValue(ok(null));
    open('/a.md');
    await vi.runAllTimersAsync();
    store.updateViewState({ scroll_position: 1 });
    open(null);
    expect(saves()).toEqual([['/a.md', 1]]);
  });

  it('a change not yet reported when the document is left is taken then, for that document only', async () => {
    client.getSidecar.mockResolvedValue(ok(stored(1)));
    let position = 1;
    store.onLeavingDocument(() => ({ scroll_position: position }));
    open('/a.md');
    await vi.runAllTimersAsync();
    open('/b.md'); // nothing changed: nothing to save
    await vi.runAllTimersAsync();
    expect(saves()).toEqual([]);
    position = 0.25; // scrolled, and left before the scroll event came
    open('/c.md');
    await vi.runAllTimersAsync();
    expect(saves()).toEqual([['/b.md', 0.25]]);
  });
});
