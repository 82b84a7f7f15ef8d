import { describe, expect, it, vi } from 'vitest';
import { exportBaseName, runExport, themeArgument, type ExportAction, type ExportDeps } from './exportDocument';

const ok = (data: unknown) => ({ status: 'ok' as const, data });
const error = (text: string) => ({ status: 'error' as const, error: text });

function deps(overrides: Partial<ExportDeps> = {}): ExportDeps {
  return {
    printDocument: vi.fn(async () => ok('<html>print</html>')),
    exportHtml: vi.fn(async () => ok('<html>export</html>')),
    exportEpub: vi.fn(async () => error('ePub export coming soon')),
    exportDoroze: vi.fn(async () => error('.doroze export coming soon')),
    revealInFinder: vi.fn(async () => ok(null)),
    saveDialog: vi.fn(async () => '/home/ann/out/notes.html'),
    writeTextFile: vi.fn(async () => {}),
    download: vi.fn(),
    printInWindow: vi.fn(),
    prepareDocument: vi.fn(async (html: string, _path: string, print: boolean) => `${html} prepared${print ? ' for print' : ''}`),
    ...overrides,
  } as ExportDeps;
}

const calls = (d: ExportDeps) => Object.values(d).reduce((n, fn) => n + vi.mocked(fn).mock.calls.length, 0);

describe('the exported file name', () => {
  it.each([
    ['/home/ann/notes.md', 'notes'],
    ['C:\\Users\\ann\\notes.md', 'notes'],
    ['/home/ann/archive.tar.gz', 'archive.tar'],
    ['/home/ann/README', 'README'],
    ['/home/ann/.profile', '.profile'],
  ])('%s gives %s', (path, name) => {
    expect(exportBaseName(path)).toBe(name);
  });

  it('the theme goes as a JSON object of its colours, or null', () => {
    expect(JSON.parse(themeArgument({ colors: { accent: '#7eb8f0' } })!)).toEqual({ accent: '#7eb8f0' });
    expect(themeArgument(null)).toBeNull();
  });
});

describe('the Share actions', () => {
  it('with no document open nothing is sent', async () => {
    const d = deps();
    for (const action of ['print', 'html', 'epub', 'doroze', 'reveal'] as ExportAction[]) await runExport(action, '', null, d);
    expect(calls(d)).toBe(0);
  });

  it('Export HTML asks for notes.html with the HTML filter and writes the answer there', async () => {
    const d = deps();
    await runExport('html', 'C:\\Users\\ann\\notes.md', '{"accent":"red"}', d);
    expect(d.exportHtml).toHaveBeenCalledWith('C:\\Users\\ann\\notes.md', '{"accent":"red"}');
    expect(d.saveDialog).toHaveBeenCalledWith({ defaultPath: 'notes.html', filters: [{ name: 'HTML', extensions: ['html'] }] });
    expect(d.writeTextFile).toHaveBeenCalledWith('/home/ann/out/notes.html', '<html>export</html> prepared');
    expect(d.download).not.toHaveBeenCalled();
  });

  it('a failed write offers the download instead; a cancelled dialog writes and offers nothing', async () => {
    const failing = deps({ writeTextFile: vi.fn(async () => Promise.reject('forbidden path')) });
    await runExport('html', '/n/notes.md', null, failing);
    expect(failing.download).toHaveBeenCalledWith('<html>export</html> prepared', 'notes.html', 'text/html');
    const cancelled = deps({ saveDialog: vi.fn(async () => null) });
    await runExport('html', '/n/notes.md', null, cancelled);
    expect(cancelled.writeTextFile).not.toHaveBeenCalled();
    expect(cancelled.download).not.toHaveBeenCalled();
  });

  it('an export error answer or a failed call does nothing further', async () => {
    const d = deps({ exportHtml: vi.fn(async () => error('No such file')), printDocument: vi.fn(async () => Promise.reject(new Error('bridge'))) });
    await runExport('html', '/n/notes.md', null, d);
    await runExport('print', '/n/notes.md', null, d);
    expect(d.saveDialog).not.toHaveBeenCalled();
    expect(d.printInWindow).not.toHaveBeenCalled();
  });

  it('print hands the page to the print window; the other rows only send their command', async () => {
    const d = deps();
    await runExport('print', '/n/notes.md', null, d);
    expect(d.printInWindow).toHaveBeenCalledWith('<html>print</html> prepared for print');
    await runExport('epub', '/n/notes.md', null, d);
    await runExport('doroze', '/n/notes.md', null, d);
    await runExport('reveal', '/n/notes.md', null, d);
    expect(d.exportEpub).toHaveBeenCalledWith('/n/notes.md');
    expect(d.exportDoroze).toHaveBeenCalledWith('/n/notes.md');
    expect(d.revealInFinder).toHaveBeenCalledWith('/n/notes.md');
  });
});
