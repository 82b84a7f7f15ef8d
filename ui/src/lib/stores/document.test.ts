import { beforeEach, describe, expect, it, vi } from 'vitest';

const client = { openFile: vi.fn(), recordFileOpen: vi.fn(), updateSettings: vi.fn(), openWelcome: vi.fn() };
vi.mock('../generated/commands', () => ({ commandBindings: client }));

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
    expect(documents.currentFile.current).toBe('/a.md');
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
    expect(documents.currentFile.current).toBe('/fast.md');
    expect(documents.currentContent.current).toEqual(text('fast'));
    expect(client.recordFileOpen.mock.calls).toEqual([['/fast.md']]);
  });

  it('an opening answered after the library button was pressed stays closed', async () => {
    let answer: (value: unknown) => void = () => {};
    client.openFile.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const opening = documents.openDocument('/a.md');
    documents.closeDocument();
    answer(ok(text('a')));
    await opening;
    expect(documents.currentFile.current).toBeNull();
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
    expect(documents.currentFile.current).toBe(file);
    expect(documents.currentContent.current).toEqual(content);
  });
});
