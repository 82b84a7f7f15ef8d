import { beforeEach, expect, it, vi } from 'vitest';

const client = { getRecentFiles: vi.fn(), getPinnedFiles: vi.fn() };
vi.mock('../generated/commands', () => ({ commandBindings: client }));

let library: typeof import('./library');
const ok = (data: unknown) => ({ status: 'ok', data });
const entry = (path: string) => ({ path, name: path.slice(1), format_id: null, last_opened: null, open_count: 1, pinned: false });

beforeEach(async () => {
  vi.resetModules();
  client.getRecentFiles.mockReset();
  client.getPinnedFiles.mockReset();
  library = await import('./library');
});

it('asks for 20 recent entries; an error keeps that list and the other is replaced', async () => {
  client.getRecentFiles.mockResolvedValueOnce(ok([entry('/a.md')]));
  client.getPinnedFiles.mockResolvedValueOnce(ok([entry('/b.md')]));
  await library.loadLibrary();
  expect(client.getRecentFiles).toHaveBeenCalledWith(20);
  client.getRecentFiles.mockResolvedValueOnce({ status: 'error', error: 'poisoned lock: another task failed inside' });
  client.getPinnedFiles.mockResolvedValueOnce(ok([]));
  await library.loadLibrary();
  expect(library.recentFiles.current.map((e) => e.path)).toEqual(['/a.md']);
  expect(library.pinnedFiles.current).toEqual([]);
});

it('a failed call keeps both lists; an overtaken load is dropped', async () => {
  client.getRecentFiles.mockResolvedValueOnce(ok([entry('/a.md')]));
  client.getPinnedFiles.mockResolvedValueOnce(ok([]));
  await library.loadLibrary();
  client.getRecentFiles.mockRejectedValueOnce(new Error('bridge failure'));
  client.getPinnedFiles.mockResolvedValueOnce(ok([entry('/x.md')]));
  await library.loadLibrary();
  expect(library.recentFiles.current.map((e) => e.path)).toEqual(['/a.md']);
  expect(library.pinnedFiles.current).toEqual([]);

  let answerSlow: (value: unknown) => void = () => {};
  client.getRecentFiles.mockImplementationOnce(() => new Promise((resolve) => (answerSlow = resolve)));
  client.getPinnedFiles.mockResolvedValue(ok([]));
  client.getRecentFiles.mockResolvedValueOnce(ok([entry('/new.md')]));
  const slow = library.loadLibrary();
  await library.loadLibrary();
  answerSlow(ok([entry('/old.md')]));
  await slow;
  expect(library.recentFiles.current.map((e) => e.path)).toEqual(['/new.md']);
});
