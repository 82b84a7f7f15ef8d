import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const client = { openFile: vi.fn(), recordFileOpen: vi.fn(), updateSettings: vi.fn(), openWelcome: vi.fn() };
vi.mock('../generated/commands', () => ({ commandBindings: client }));
// The previews the openings ask for, by path, as the bridge would give them the answer's start.
const previews = new Map<string, (start: string) => void>();
vi.mock('../bridge', () => ({
  previewAnswer: (_cmd: string, args: { path: string }, listener: (start: string) => void) => {
    previews.set(args.path, listener);
    return () => previews.delete(args.path);
  },
}));

let documents: typeof import('./document');
const ok = (data: unknown) => ({ status: 'ok', data });
const text = (t: string) => ({ format: 'Plaintext', data: { text: t, line_count: 1, encoding: 'UTF-8' } });

beforeEach(async () => {
  vi.resetModules();
  for (const fn of Object.values(client)) fn.mockReset();
  client.recordFileOpen.mockResolvedValue(ok(null));
  documents = await import('./document');
});

describe('opening documents', () => {
  it('records an opening only once it succeeded', async () => {
    client.openFile.mockResolvedValueOnce(ok(text('a')));
    await documents.openDocument('/a.md');
    client.openFile.mockResolvedValueOnce({ status: 'error', error: 'Failed to parse JSON: EOF' });
    await documents.openDocument('/broken.json');
    expect(get(documents.currentFile)).toBe('/a.md');
    expect(client.recordFileOpen.mock.calls).toEqual([['/a.md']]);
  });

  it('drops an answer that a later opening overtook', async () => {
    let answerSlow: (value: unknown) => void = () => {};
    client.openFile.mockImplementationOnce(() => new Promise((resolve) => (answerSlow = resolve)));
    client.openFile.mockResolvedValueOnce(ok(text('fast')));
    const slow = documents.openDocument('/slow.md');
    await documents.openDocument('/fast.md');
    answerSlow(ok(text('slow')));
    await slow;
    expect(get(documents.currentFile)).toBe('/fast.md');
    expect(get(documents.currentContent)).toEqual(text('fast'));
    expect(client.recordFileOpen.mock.calls).toEqual([['/fast.md']]);
  });

  it('an opening answered after the library button was pressed stays closed', async () => {
    let answer: (value: unknown) => void = () => {};
    client.openFile.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const opening = documents.openDocument('/a.md');
    documents.closeDocument();
    answer(ok(text('a')));
    await opening;
    expect(get(documents.currentFile)).toBeNull();
  });
});

describe('the start of a long document', () => {
  const start = '{"ok":true,"value":{"format":"Markdown","data":{"html":"<h1 id=\\"t\\">T</h1>\\n<p>first</p>\\n<p>sec';
  const whole = { format: 'Markdown', data: { html: '<h1 id="t">T</h1>\n<p>first</p>\n<p>second</p>\n', toc: [], frontmatter: null } };
  // An answer that previews its start, then settles as `settle` says.
  const answering = (path: string, settle: () => Promise<unknown>) =>
    client.openFile.mockImplementationOnce(async () => {
      previews.get(path)?.(start);
      expect(get(documents.currentFile)).toBe(path);
      return settle();
    });

  beforeEach(async () => {
    client.openFile.mockResolvedValueOnce(ok(text('before')));
    await documents.openDocument('/before.txt');
  });

  it('is shown as it arrives and replaced by the whole document', async () => {
    answering('/long.md', async () => ok(whole));
    await documents.openDocument('/long.md');
    expect(get(documents.currentContent)).toEqual(whole);
    expect(previews.size).toBe(0);
  });

  it.each([
    ['an error answer', async () => ({ status: 'error', error: 'gone' })],
    ['a call that fails', async () => Promise.reject(new Error('bridge failure'))],
  ])('gives way to the document shown before after %s', async (_, settle) => {
    answering('/long.md', settle);
    await documents.openDocument('/long.md');
    expect(get(documents.currentFile)).toBe('/before.txt');
    expect(get(documents.currentContent)).toEqual(text('before'));
  });

  it('of an opening overtaken is never shown', async () => {
    let answerSlow: (value: unknown) => void = () => {};
    client.openFile.mockImplementationOnce(() => new Promise((resolve) => (answerSlow = resolve)));
    client.openFile.mockResolvedValueOnce(ok(text('fast')));
    const slow = documents.openDocument('/slow.md');
    const preview = previews.get('/slow.md');
    await documents.openDocument('/fast.md');
    preview?.(start);
    answerSlow(ok(whole));
    await slow;
    expect(get(documents.currentFile)).toBe('/fast.md');
    expect(get(documents.currentContent)).toEqual(text('fast'));
  });
});

describe('reloading the open document', () => {
  beforeEach(async () => {
    client.openFile.mockResolvedValueOnce(ok(text('first')));
    await documents.openDocument('/a.md');
  });

  it.each([
    ['a success replaces the content', () => Promise.resolve(ok(text('second'))), '/a.md', text('second')],
    ['an error answer keeps it', () => Promise.resolve({ status: 'error', error: 'gone' }), '/a.md', text('first')],
    ['a failed call closes it', () => Promise.reject(new Error('bridge failure')), null, null],
  ])('%s', async (_, reply, file, content) => {
    client.openFile.mockImplementationOnce(reply);
    await documents.reloadCurrentFile();
    expect(get(documents.currentFile)).toBe(file);
    expect(get(documents.currentContent)).toEqual(content);
  });
});
