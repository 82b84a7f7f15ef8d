import { describe, expect, it, vi } from 'vitest';
import { AddSourceModel, completeAddress, escapeOutcome, type AddSourceDeps } from './addSource.svelte';

const ok = <T,>(data: T) => ({ status: "ok" as const, data });
const error = (text: string) => ({ status: 'error' as const, error: text });

function model(overrides: Partial<AddSourceDeps> = {}) {
  const deps: AddSourceDeps = {
    inspectUrl: vi.fn(),
    savePage: vi.fn(),
    subscribeToFeed: vi.fn(async () => ({})),
    afterSave: vi.fn(async () => {}),
    chooseFolders: vi.fn(async () => null),
    addDirectory: vi.fn(async () => {}),
    rescanDirectories: vi.fn(async () => {}),
    close: vi.fn(),
    ...overrides,
  };
  const m = new AddSourceModel(deps);
  m.view = 'address';
  return { m, deps };
}

describe('the address', () => {
  it.each([
    ['  example.com/feed.xml ', 'https://example.com/feed.xml'],
    ['http://127.0.0.1:8080/rss', 'http://127.0.0.1:8080/rss'],
    ['https://example.com', 'https://example.com'],
    ['HTTP://example.com', 'https://HTTP://example.com'], // only the lower-case schemes count
    ['   ', null],
  ])('%j is inspected as %j', (typed, inspected) => {
    expect(completeAddress(typed)).toBe(inspected);
  });

  it('an inspection writes the completed address back and shows the answer; an empty field sends nothing', async () => {
    const { m, deps } = model({ inspectUrl: vi.fn(async () => ok({ kind: 'PageOnly' as const, url: 'https://a.test/', title: null, favicon_url: null })) });
    await m.inspect();
    expect(deps.inspectUrl).not.toHaveBeenCalled();
    m.address = 'a.test';
    await m.inspect();
    expect(m.address).toBe('https://a.test');
    expect(deps.inspectUrl).toHaveBeenCalledWith('https://a.test');
    expect(m.result?.kind).toBe('PageOnly');
    expect(m.inspecting).toBe(false);
  });

  it('an Invalid answer shows its reason in its own box only; error answers and failed calls show the error row', async () => {
    const inspectUrl = vi
      .fn()
      .mockResolvedValueOnce(ok({ kind: 'Invalid', reason: 'Could not fetch URL: connection refused' }))
      .mockResolvedValueOnce(error('poisoned lock: another task failed inside'))
      .mockRejectedValueOnce(new Error('bridge failure'));
    const { m } = model({ inspectUrl });
    m.address = 'http://127.0.0.1:9/';
    await m.inspect();
    expect(m.error).toBe('Could not fetch URL: connection refused');
    expect(m.errorRow).toBeNull();
    await m.inspect();
    expect([m.result, m.errorRow]).toEqual([null, 'poisoned lock: another task failed inside']);
    await m.inspect();
    expect(m.errorRow).toBe('Failed to inspect URL');
  });
});

describe('acting on a result', () => {
  it('subscribing sends the chosen count, resets and closes at once, and only logs a failure', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const subscribeToFeed = vi.fn(async () => Promise.reject(new Error('HTTP 404')));
    const { m, deps } = model({ subscribeToFeed });
    m.address = 'https://a.test/feed.xml';
    m.result = { kind: 'Feed', url: 'https://a.test/feed.xml', title: 'A', description: null, favicon_url: null };
    m.count = 0;
    m.subscribe();
    expect(subscribeToFeed).toHaveBeenCalledWith('https://a.test/feed.xml', 0);
    expect(deps.close).toHaveBeenCalled();
    expect([m.view, m.address, m.result, m.count]).toEqual(['sources', '', null, 10]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(errors).toHaveBeenCalledWith('Subscribe error:', 'HTTP 404');
    errors.mockRestore();
  });

  it('a page with a feed subscribes to the feed address and saves the page address', async () => {
    const { m, deps } = model({ savePage: vi.fn(async () => ok({})) });
    const found = { kind: 'PageWithFeed' as const, page_url: 'https://a.test/post', feed_url: 'https://a.test/rss', feed_title: null, favicon_url: null };
    m.result = found;
    m.subscribe();
    expect(deps.subscribeToFeed).toHaveBeenCalledWith('https://a.test/rss', 10);
    m.result = found;
    await m.save();
    expect(deps.savePage).toHaveBeenCalledWith('https://a.test/post');
    expect(deps.afterSave).toHaveBeenCalled();
    expect(m.result).toBeNull();
  });

  it('a failed save shows its text above the result, which stays, and frees the buttons', async () => {
    const savePage = vi
      .fn()
      .mockResolvedValueOnce(error('Could not extract domain from URL'))
      .mockRejectedValueOnce(new Error(''));
    const { m, deps } = model({ savePage });
    m.result = { kind: 'PageOnly', url: 'https://a.test/', title: 'A', favicon_url: null };
    await m.save();
    expect([m.errorRow, m.result?.kind, m.saving]).toEqual(['Could not extract domain from URL', 'PageOnly', false]);
    await m.save();
    expect(m.errorRow).toBe('Failed to save page');
    expect(deps.close).not.toHaveBeenCalled();
  });

  it('Local Directory adds each chosen folder, rescans once and closes; a cancelled or failed dialog just closes', async () => {
    const chooseFolders = vi
      .fn()
      .mockResolvedValueOnce(['/home/ann/Notes', '', '/home/ann/Work'])
      .mockResolvedValueOnce(null)
      .mockRejectedValueOnce('no display');
    const { m, deps } = model({ chooseFolders });
    await m.addLocalFolders();
    expect(vi.mocked(deps.addDirectory).mock.calls).toEqual([['/home/ann/Notes'], ['/home/ann/Work']]);
    expect(deps.rescanDirectories).toHaveBeenCalledTimes(1);
    await m.addLocalFolders();
    await m.addLocalFolders();
    expect(deps.rescanDirectories).toHaveBeenCalledTimes(1);
    expect(deps.close).toHaveBeenCalledTimes(3);
  });
});

describe('Escape', () => {
  it.each([
    ['sources', false, false, 'close'],
    ['address', false, false, 'back'],
    ['address', false, true, 'back'],
    ['address', true, true, 'back'],
    ['address', true, false, 'clearAndClose'],
  ] as const)('in the %s view, focus in the field %s, something shown %s: %s', (view, focus, shown, outcome) => {
    expect(escapeOutcome(view, focus, shown)).toBe(outcome);
  });
});
