import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DorozeConfig, TreeNode } from '../generated/types';

// The command wrappers and the event source, answered by each test.
const client = {
  scanDirectory: vi.fn(),
  detectClaudeDocs: vi.fn(),
  openFile: vi.fn(),
  recordFileOpen: vi.fn(),
  getPinnedFiles: vi.fn(),
  togglePin: vi.fn(),
  updateSettings: vi.fn(),
  getSettings: vi.fn(),
  setWindowTheme: vi.fn(),
  setVibrancy: vi.fn(),
};
vi.mock('../generated/commands', () => ({ commandBindings: client }));
let deliver: ((event: { payload: unknown }) => void) | null = null;
const listen = vi.fn(async (_name: string, callback: (event: { payload: unknown }) => void) => {
  deliver = callback;
  return () => (deliver = null);
});
vi.mock('../bridge', () => ({ listen, previewAnswer: () => () => {} }));

let trees: typeof import('./tree');
let documents: typeof import('./document');
let settingsStore: typeof import('./settings');

const ok = (data: unknown) => ({ status: 'ok', data });
const error = (text: string) => ({ status: 'error', error: text });
const file = (path: string): TreeNode => ({ name: path.slice(path.lastIndexOf('/') + 1), path, is_dir: false, children: [], format_id: 'markdown', preview: null });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function configure(overrides: Partial<DorozeConfig>) {
  const current = settingsStore.settings.current;
  settingsStore.settings.set({ ...current, ...overrides });
}
const dirs = (...paths: string[]) => paths.map((path) => ({ path, enabled_formats: null }));

beforeEach(async () => {
  vi.resetModules();
  for (const fn of Object.values(client)) fn.mockReset();
  listen.mockClear();
  deliver = null;
  trees = await import('./tree');
  documents = await import('./document');
  settingsStore = await import('./settings');
  client.detectClaudeDocs.mockResolvedValue(ok({ available: false, plans_path: '', plans_count: 0, memories: [] }));
});

describe('rescanning the configured folders', () => {
  it('scans each folder in order, leaves out the ones that fail and names roots by their last component', async () => {
    configure({ directories: dirs('/home/ann/Notes', 'C:\\Users\\ann\\Work', '/gone', '/broken') });
    client.scanDirectory.mockImplementation(async (path: string) => {
      if (path === '/gone') return error('No such file or directory (os error 2)');
      if (path === '/broken') throw new Error('bridge failure');
      return ok([file(`${path}/a.md`)]);
    });
    await trees.rescanDirectories();
    expect(client.scanDirectory.mock.calls.map(([p]) => p)).toEqual(['/home/ann/Notes', 'C:\\Users\\ann\\Work', '/gone', '/broken']);
    expect(trees.tree.current.map((root) => [root.name, root.path, root.is_dir])).toEqual([
      ['Notes', '/home/ann/Notes', true],
      ['Work', 'C:\\Users\\ann\\Work', true],
    ]);
  });

  it('an overtaken rescan publishes nothing', async () => {
    configure({ directories: dirs('/lib') });
    let answerFirst: (value: unknown) => void = () => {};
    client.scanDirectory.mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)));
    client.scanDirectory.mockResolvedValueOnce(ok([file('/lib/new.md')]));
    const first = trees.rescanDirectories();
    await trees.rescanDirectories();
    answerFirst(ok([file('/lib/old.md')]));
    await first;
    expect(trees.tree.current[0].children.map((n) => n.name)).toEqual(['new.md']);
  });
});

describe("the Claude assistant's folders", () => {
  const info = {
    available: true,
    plans_path: '/h/.claude/plans',
    plans_count: 2,
    memories: [
      { name: 'Project A', path: '/h/.claude/projects/a/memory', doc_count: 3 },
      { name: 'Project B', path: '/h/.claude/projects/b/memory', doc_count: 5 },
    ],
  };

  beforeEach(() => {
    client.scanDirectory.mockImplementation(async (path: string) => ok(path.endsWith('b/memory') ? [] : [file(`${path}/x.md`)]));
  });

  it('are not looked for while the option is off', async () => {
    configure({ claude_docs_enabled: false });
    await trees.loadClaudeDocs();
    expect(client.detectClaudeDocs).not.toHaveBeenCalled();
    expect(trees.claudeTree.current).toEqual([]);
  });

  it('give the plans, then each memory folder that holds something', async () => {
    configure({ claude_docs_enabled: true });
    client.detectClaudeDocs.mockResolvedValue(ok(info));
    await trees.loadClaudeDocs();
    expect(trees.claudeTree.current.map((root) => root.name)).toEqual(['Plans', 'Project A']);
  });

  it.each([
    ['no plans counted', { ...info, plans_count: 0 }, [], ['Project A']],
    ['sources naming one memory folder', info, ['/h/.claude/projects/a/memory'], ['Project A']],
    ['unavailable', { ...info, available: false }, [], []],
  ])('%s', async (_, detected, sources, roots) => {
    configure({ claude_docs_enabled: true, claude_docs_sources: sources });
    client.detectClaudeDocs.mockResolvedValue(ok(detected));
    await trees.loadClaudeDocs();
    expect(trees.claudeTree.current.map((root) => root.name)).toEqual(roots);
  });
});

describe('file events', () => {
  async function listening() {
    configure({ directories: dirs('/lib') });
    client.scanDirectory.mockResolvedValue(ok([file('/lib/a.md'), file('/lib/b.md')]));
    await trees.rescanDirectories();
    client.scanDirectory.mockClear();
    const stop = await trees.listenFileEvents();
    return { stop, send: (kind: string, path: string) => deliver!({ payload: { kind, path } }) };
  }

  async function open(path: string) {
    client.openFile.mockResolvedValueOnce(ok({ format: 'Plaintext', data: { text: path, line_count: 1, encoding: 'UTF-8' } }));
    client.recordFileOpen.mockResolvedValueOnce(ok(null));
    await documents.openDocument(path);
  }

  it('ten creations in a row rescan ten times', async () => {
    const { send } = await listening();
    for (let i = 0; i < 10; i++) send('Created', `/lib/n${i}.md`);
    await vi.waitFor(() => expect(client.scanDirectory).toHaveBeenCalledTimes(10));
  });

  it('a change of the open document reloads it in place; of another file does nothing', async () => {
    const { send } = await listening();
    await open('/lib/a.md');
    client.openFile.mockResolvedValueOnce(ok({ format: 'Plaintext', data: { text: 'new', line_count: 1, encoding: 'UTF-8' } }));
    send('Changed', '/lib/b.md');
    send('Changed', '/lib/a.md');
    await vi.waitFor(() => expect(documents.currentContent.current).toMatchObject({ data: { text: 'new' } }));
    expect(client.scanDirectory).not.toHaveBeenCalled();
    expect(client.openFile).toHaveBeenCalledTimes(2);
  });

  it('removing the open document rescans, then shows the library view', async () => {
    const { send } = await listening();
    await open('/lib/a.md');
    let rescanned = false;
    client.scanDirectory.mockImplementation(async () => {
      expect(documents.currentFile.current).toBe('/lib/a.md'); // closed only after the rescan
      rescanned = true;
      return ok([file('/lib/b.md')]);
    });
    send('Removed', '/lib/a.md');
    await vi.waitFor(() => expect(documents.currentFile.current).toBeNull());
    expect(rescanned).toBe(true);
    expect(documents.currentContent.current).toBeNull();
  });

  it('the open document gone from the trees with no event of its own (its folder renamed) closes once reading it finds nothing', async () => {
    const { send } = await listening();
    await open('/lib/a.md');
    client.scanDirectory.mockResolvedValue(ok([file('/lib/b.md'), file('/lib/moved/a.md')]));
    client.openFile.mockResolvedValueOnce(error('Failed to read file: No such file or directory (os error 2)'));
    send('Changed', '/lib/moved');
    await vi.waitFor(() => expect(documents.currentFile.current).toBeNull());
    // Still there (another error answer) the document stays.
    await open('/lib/b.md');
    client.scanDirectory.mockResolvedValue(ok([file('/lib/moved/a.md')]));
    client.openFile.mockResolvedValueOnce(error('Failed to read file: Permission denied (os error 13)'));
    send('Changed', '/lib/other');
    await vi.waitFor(() => expect(client.openFile).toHaveBeenCalledTimes(4));
    await settle();
    expect(documents.currentFile.current).toBe('/lib/b.md');
  });

  it("a rename's new name rescans once; an unlisted file's writes rescan only the first time", async () => {
    const { send } = await listening();
    send('Changed', '/lib/a.md');
    send('Changed', '/lib/renamed.md');
    await vi.waitFor(() => expect(client.scanDirectory).toHaveBeenCalledTimes(1));
    for (let i = 0; i < 20; i++) send('Changed', '/lib/photo.png');
    send('Changed', '/lib/.doroze/b.md.json');
    await settle();
    await vi.waitFor(() => expect(client.scanDirectory).toHaveBeenCalledTimes(2));
    await settle();
    expect(client.scanDirectory).toHaveBeenCalledTimes(2);
  });

  it('stops when told, and a page that cannot listen gets a stop that does nothing', async () => {
    const { send, stop } = await listening();
    stop();
    expect(deliver).toBeNull();
    void send;
    listen.mockRejectedValueOnce(new Error('bridge failure'));
    const noop = await trees.listenFileEvents();
    expect(() => noop()).not.toThrow();
  });
});

describe('the hover preview', () => {
  it('shows 800 ms after the pointer entered, where it entered; leaving earlier shows nothing', async () => {
    vi.useFakeTimers();
    try {
      const node = file('/lib/a.md');
      trees.showFileHover(node, { clientX: 100, clientY: 200 });
      vi.advanceTimersByTime(799);
      trees.hideFileHover();
      vi.advanceTimersByTime(10);
      expect(trees.fileHover.current).toBeNull();
      trees.showFileHover(node, { clientX: 100, clientY: 200 });
      vi.advanceTimersByTime(800);
      expect(trees.fileHover.current).toEqual({ file: node, x: 100, y: 200 });
      trees.hideFileHover();
      expect(trees.fileHover.current).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('folders and pins', () => {
  it('a folder toggled twice is collapsed again', () => {
    trees.toggleExpandedDir('/lib/sub');
    expect(trees.expandedDirs.current.has('/lib/sub')).toBe(true);
    trees.toggleExpandedDir('/lib/sub');
    expect(trees.expandedDirs.current.has('/lib/sub')).toBe(false);
  });

  it('pins that cannot be read or toggled change nothing', async () => {
    client.getPinnedFiles.mockRejectedValueOnce(new Error('bridge failure'));
    expect(await trees.pinnedPaths()).toEqual(new Set());
    client.togglePin.mockResolvedValueOnce(error('poisoned lock: another task failed inside'));
    expect(await trees.togglePin('/lib/a.md')).toBeNull();
    client.togglePin.mockResolvedValueOnce(ok(true));
    expect(await trees.togglePin('/lib/a.md')).toBe(true);
  });
});
