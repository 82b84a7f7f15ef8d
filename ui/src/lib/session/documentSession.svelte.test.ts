import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ParsedContent, Sidecar } from '../generated/types';
import { BUILT_IN_WELCOME_PATH } from '../welcome';
import { DocumentSession, SAVE_DELAY_MS } from './documentSession.svelte';

const ok = <T>(data: T) => ({ status: 'ok' as const, data });
const error = (text: string) => ({ status: 'error' as const, error: text });
const text = (t: string): ParsedContent => ({ format: 'Plaintext', data: { text: t, line_count: 1, encoding: 'UTF-8' } });
const stored = (scroll: number): Sidecar => ({
  version: 1,
  view: { scroll_position: scroll, collapsed_keys: [], column_widths: null, sort_column: null, sort_direction: null },
  annotations: [],
});

type Reply = { status: 'ok'; data: unknown } | { status: 'error'; error: string } | 'unreachable';

/** A session whose `open_file` and `open_welcome` answers the test hands out by hand, in any order. */
function harness() {
  const held: { command: string; arg: unknown; answer: (reply: Reply) => void }[] = [];
  const hold =
    (command: string) =>
    (arg?: unknown): Promise<never> =>
      new Promise((resolve, reject) =>
        held.push({ command, arg, answer: (reply) => (reply === 'unreachable' ? reject(new Error('bridge failure')) : resolve(reply as never)) }),
      );
  const sidecars = new Map<string, Sidecar | null>();
  const commands = {
    openFile: vi.fn(hold('openFile')),
    openWelcome: vi.fn(hold('openWelcome')),
    recordFileOpen: vi.fn(async (_path: string) => ok(null)),
    getSidecar: vi.fn(async (path: string) => ok(sidecars.get(path) ?? null)),
    saveSidecar: vi.fn(async (_path: string, _sidecar: Sidecar) => ok(null)),
  };
  const libraryShown = vi.fn();
  // The previews the openings ask for, by path, as the bridge would give them the answer's start.
  const previews = new Map<string, (start: string) => void>();
  const previewOpening = (path: string, listener: (start: string) => void) => {
    previews.set(path, listener);
    return () => previews.delete(path);
  };
  const session = new DocumentSession({ commands, libraryShown, previewOpening });
  return {
    session,
    previews,
    commands,
    libraryShown,
    sidecars,
    async answer(command: string, arg: unknown, reply: Reply) {
      const index = held.findIndex((call) => call.command === command && call.arg === arg);
      expect(index, `${command} ${String(arg)} is out`).toBeGreaterThanOrEqual(0);
      held.splice(index, 1)[0].answer(reply);
      await vi.advanceTimersByTimeAsync(0);
    },
    recorded: () => commands.recordFileOpen.mock.calls.map(([path]) => path),
    saves: () => commands.saveSidecar.mock.calls.map(([path, sidecar]) => [path, sidecar.view?.scroll_position]),
    shown: () => [session.file, session.content?.format === 'Plaintext' ? session.content.data.text : session.content],
  };
}
type Harness = ReturnType<typeof harness>;
type Step = (h: Harness) => unknown;

// The steps of the tables below.
const open = (path: string): Step => (h) => void h.session.open(path);
const answered = (path: string, reply: Reply): Step => (h) => h.answer('openFile', path, reply);
const opened = (path: string, body = path): Step => async (h) => {
  open(path)(h);
  await answered(path, ok(text(body)))(h);
};
const close: Step = (h) => h.session.close();
const reload: Step = (h) => void h.session.reload();
const welcome: Step = (h) => void h.session.fetchWelcome().then((reply) => h.session.displayWelcome(reply));
const welcomeAnswered = (reply: Reply): Step => (h) => h.answer('openWelcome', undefined, reply);

async function run(h: Harness, steps: Step[]) {
  for (const step of steps) await step(h);
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('openings, reloads and closing', () => {
  it.each<[string, Step[], [string | null, unknown], string[]]>([
    ['an opening shows the document and records it', [opened('/a.md')], ['/a.md', '/a.md'], ['/a.md']],
    ['an error answer changes nothing', [opened('/a.md'), open('/b.json'), answered('/b.json', error('Failed to parse JSON: EOF'))], ['/a.md', '/a.md'], ['/a.md']],
    ['a failed call changes nothing', [opened('/a.md'), open('/b.md'), answered('/b.md', 'unreachable')], ['/a.md', '/a.md'], ['/a.md']],
    ['a later opening overtakes a slower one', [open('/slow.md'), opened('/fast.md'), answered('/slow.md', ok(text('slow')))], ['/fast.md', '/fast.md'], ['/fast.md']],
    ['closing overtakes an opening still out', [open('/a.md'), close, answered('/a.md', ok(text('a')))], [null, null], []],
    ['a reload replaces the content in place', [opened('/a.md', 'first'), reload, answered('/a.md', ok(text('second')))], ['/a.md', 'second'], ['/a.md']],
    ['a reload answered an error keeps the content', [opened('/a.md', 'first'), reload, answered('/a.md', error('gone'))], ['/a.md', 'first'], ['/a.md']],
    ['a reload that cannot be made closes the document', [opened('/a.md'), reload, answered('/a.md', 'unreachable')], [null, null], ['/a.md']],
    [
      'an opening overtakes a reload',
      [opened('/a.md', 'a'), reload, opened('/b.md', 'b'), answered('/a.md', ok(text('a again')))],
      ['/b.md', 'b'],
      ['/a.md', '/b.md'],
    ],
    [
      'an opening overtakes a failing reload, which then closes nothing',
      [opened('/a.md', 'a'), reload, opened('/b.md', 'b'), answered('/a.md', 'unreachable')],
      ['/b.md', 'b'],
      ['/a.md', '/b.md'],
    ],
    [
      'a later reload overtakes an earlier one',
      [opened('/a.md', 'a'), reload, reload, h => h.answer('openFile', '/a.md', ok(text('old'))), answered('/a.md', ok(text('new')))],
      ['/a.md', 'new'],
      ['/a.md'],
    ],
    ['the welcome document is shown', [welcome, welcomeAnswered(ok(['/docs/Welcome.md', text('hello')]))], ['/docs/Welcome.md', 'hello'], []],
    ['a welcome answered an error leaves the library view', [welcome, welcomeAnswered(error('no home'))], [null, null], []],
    ['a document chosen while the welcome is out stays', [welcome, opened('/a.md'), welcomeAnswered(ok(['/docs/Welcome.md', text('hello')]))], ['/a.md', '/a.md'], ['/a.md']],
  ])('%s', async (_, steps, shown, recorded) => {
    const h = harness();
    await run(h, steps);
    expect(h.shown()).toEqual(shown);
    expect(h.recorded()).toEqual(recorded);
  });

  it('a page that cannot call the back end shows the built-in welcome', async () => {
    const h = harness();
    await run(h, [welcome, welcomeAnswered('unreachable')]);
    expect(h.session.file).toBe(BUILT_IN_WELCOME_PATH);
    expect(h.session.content?.format).toBe('Markdown');
  });

  it.each<[string, Step[], number]>([
    ['closing a document', [opened('/a.md'), close], 1],
    ['closing the library view', [close], 0],
    ['a reload that closes the document', [opened('/a.md'), reload, answered('/a.md', 'unreachable')], 1],
    ['closing twice', [opened('/a.md'), close, close], 1],
  ])('the library view refreshes its lists after %s', async (_, steps, refreshes) => {
    const h = harness();
    await run(h, steps);
    expect(h.libraryShown).toHaveBeenCalledTimes(refreshes);
  });
});

describe('the view state when the document changes', () => {
  // A document with a sidecar, scrolled to 0.75 less than 500 ms before it is left.
  async function scrolledThenLeft(leave: Step[]) {
    const h = harness();
    h.sidecars.set('/a.md', stored(0.1));
    h.sidecars.set('/b.md', stored(0.3));
    await run(h, [opened('/a.md')]);
    h.session.updateViewState({ scroll_position: 0.75 });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 100);
    for (const step of leave) await step(h);
    return h;
  }

  it.each<[string, Step[]]>([
    ['another document is opened', [opened('/b.md')]],
    ['the library view is shown', [close]],
    ['a reload cannot be made', [reload, answered('/a.md', 'unreachable')]],
    ['the welcome document comes in', [welcome, welcomeAnswered(ok(['/b.md', text('welcome')]))]],
  ])('a save still waiting goes at once to its own document when %s', async (_, leave) => {
    const h = await scrolledThenLeft(leave);
    expect(h.saves()).toEqual([['/a.md', 0.75]]);
    await vi.runAllTimersAsync();
    expect(h.saves()).toEqual([['/a.md', 0.75]]); // nothing more, and nothing for the next document
  });

  it('a reload of the same document keeps the save waiting', async () => {
    const h = await scrolledThenLeft([reload, answered('/a.md', ok(text('changed')))]);
    expect(h.saves()).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(h.saves()).toEqual([['/a.md', 0.75]]);
  });

  it('the next document starts from its own view state, never the one left', async () => {
    const h = await scrolledThenLeft([opened('/b.md')]);
    expect(h.session.currentViewState().scroll_position).toBe(0.3);
    h.sidecars.set('/c.md', null);
    await run(h, [opened('/c.md')]);
    expect(h.session.currentViewState().scroll_position).toBe(0);
  });

  it.each<[string, number | null, [string, number][]]>([
    ['a scroll not yet reported is taken for the document left', 0.25, [['/a.md', 0.25]]],
    ['an unchanged place sends nothing', 0.1, []],
    ['a check with nothing to report sends nothing', null, []],
  ])('%s', async (_, position, saves) => {
    const h = harness();
    h.sidecars.set('/a.md', stored(0.1));
    h.session.onLeavingDocument((path) => (path === '/a.md' && position !== null ? { scroll_position: position } : null));
    await run(h, [opened('/a.md'), opened('/b.md')]);
    expect(h.saves()).toEqual(saves);
  });

  it('store readers hear of a switch at once, after the left document is settled', async () => {
    const h = harness();
    await run(h, [opened('/a.md')]);
    h.session.updateViewState({ scroll_position: 0.5 });
    const heard: unknown[] = [];
    h.session.follow('file', (file) => heard.push([file, h.session.sidecarFor, h.saves().length]));
    h.session.show('/b.md', text('b'));
    expect(heard).toEqual([['/a.md', '/a.md', 0], ['/b.md', null, 1]]);
  });

  it('a document’s sidecar is asked for with it, once, and after a save of it still under way', async () => {
    const h = harness();
    const asked = () => h.commands.getSidecar.mock.calls.map(([path]) => path);
    h.sidecars.set('/c.md', stored(0.6));
    await run(h, [open('/c.md')]);
    expect(asked()).toEqual(['/c.md']); // before the document has come
    await run(h, [answered('/c.md', ok(text('c')))]);
    expect(asked()).toEqual(['/c.md']);
    expect(h.session.currentViewState().scroll_position).toBe(0.6);

    let saved: (value: unknown) => void = () => {};
    h.commands.saveSidecar.mockImplementationOnce(() => new Promise((resolve) => (saved = resolve as (value: unknown) => void)));
    h.session.updateViewState({ scroll_position: 0.9 });
    h.sidecars.set('/c.md', stored(0.9));
    await run(h, [opened('/d.md'), open('/c.md')]); // the save of /c.md goes as it is left, and is not answered yet
    expect(asked()).toEqual(['/c.md', '/d.md']);
    saved(ok(null));
    await vi.advanceTimersByTimeAsync(0);
    expect(asked()).toEqual(['/c.md', '/d.md', '/c.md']);
    await run(h, [answered('/c.md', ok(text('c')))]);
    expect(asked()).toHaveLength(3);
    expect(h.session.currentViewState().scroll_position).toBe(0.9);
  });

  it('a sidecar answer for a document left meanwhile is dropped', async () => {
    const h = harness();
    let answerA: (value: unknown) => void = () => {};
    h.commands.getSidecar.mockImplementationOnce(() => new Promise((resolve) => (answerA = resolve as (value: unknown) => void)));
    h.sidecars.set('/b.md', stored(0.2));
    h.session.show('/a.md', text('a'));
    h.session.show('/b.md', text('b'));
    await vi.advanceTimersByTimeAsync(0);
    answerA(ok(stored(0.9)));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.session.sidecarFor).toBe('/b.md');
    expect(h.session.currentViewState().scroll_position).toBe(0.2);
  });
});

describe('the context on display', () => {
  const context = (title: string) => ({ title, formatId: 'Notes', items: [] });

  it('carries the sheet measure, and only its publisher changes or withdraws it', () => {
    const { session } = harness();
    const [first, second] = [Symbol('first'), Symbol('second')];
    session.setSheetMeasure({ scrollFraction: 0.4, viewportFraction: 0.5 });
    session.publishContext(first, context('File Info'));
    expect(session.context).toMatchObject({ title: 'File Info', scrollFraction: 0.4, viewportFraction: 0.5 });
    session.publishContext(second, context('Columns'));
    session.reviseContext(first, { activeId: 'x' });
    session.withdrawContext(first);
    expect(session.context).toEqual({ ...context('Columns'), scrollFraction: 0.4, viewportFraction: 0.5 });
    session.setSheetMeasure({ scrollFraction: 1, viewportFraction: 0.5 });
    session.reviseContext(second, { activeId: 'y' });
    expect(session.context).toMatchObject({ title: 'Columns', activeId: 'y', scrollFraction: 1 });
    session.withdrawContext(second);
    expect(session.context).toBeNull();
    expect(session.context).toBeNull(); // the page's view of it reads the same field
  });
});

describe('readers in effects', () => {
  it('an effect that calls the session depends on none of what the call reads or changes', async () => {
    const h = harness();
    await run(h, [opened('/a.md')]);
    const owner = Symbol('viewer');
    let runs = 0;
    let title = '';
    const stop = $effect.root(() => {
      $effect(() => {
        runs++;
        h.session.publishContext(owner, { title: 'Table of Contents', formatId: 'Notes', items: [] });
        h.session.reviseContext(owner, { activeId: 'intro' }); // as the heading tracking does when it starts
        h.session.setSheetMeasure({ scrollFraction: h.session.currentViewState().scroll_position });
        h.session.updateViewState({ sort_column: 1 });
      });
      $effect(() => {
        title = h.session.context?.title ?? ''; // a runes reader: drawn again at each change
      });
    });
    flushSync();
    h.session.setSheetMeasure({ scrollFraction: 0.5 }); // a scroll
    h.session.updateViewState({ scroll_position: 0.5 });
    h.session.reviseContext(owner, { activeId: 'end' });
    flushSync();
    expect([runs, title, h.session.context?.activeId]).toEqual([1, 'Table of Contents', 'end']);
    stop();
  });
});

describe('the start of a long document', () => {
  const start = '{"ok":true,"value":{"format":"Markdown","data":{"html":"<h1 id=\\"t\\">T</h1>\\n<p>first</p>\\n<p>sec';
  const whole: ParsedContent = { format: 'Markdown', data: { html: '<h1 id="t">T</h1>\n<p>first</p>\n<p>second</p>\n', toc: [], frontmatter: null, raw_html: [] } };
  const previewed = (path: string): Step => (h) => h.previews.get(path)?.(start);
  const previewHtml = (h: Harness) => (h.session.content?.format === 'Markdown' ? h.session.content.data.html : null);

  it('is shown as it arrives, as a preview, and the whole document replaces it', async () => {
    const h = harness();
    await run(h, [opened('/before.txt'), open('/long.md'), previewed('/long.md')]);
    expect(h.session.file).toBe('/long.md');
    expect(previewHtml(h)).toBe('<h1 id="t">T</h1>\n<p>first</p>\n');
    expect(h.session.isPreview(h.session.content)).toBe(true);
    await run(h, [answered('/long.md', ok(whole))]);
    expect(h.session.content).toEqual(whole);
    expect(h.session.isPreview(h.session.content)).toBe(false);
    expect(h.previews.size).toBe(0);
    expect(h.recorded()).toEqual(['/before.txt', '/long.md']);
  });

  it.each<[string, Reply]>([
    ['an error answer', error('gone')],
    ['a call that cannot be made', 'unreachable'],
  ])('gives way to the document shown before after %s', async (_, reply) => {
    const h = harness();
    await run(h, [opened('/before.txt'), open('/long.md'), previewed('/long.md'), answered('/long.md', reply)]);
    expect(h.shown()).toEqual(['/before.txt', '/before.txt']);
    expect(h.recorded()).toEqual(['/before.txt']);
  });

  it('of an opening overtaken is never shown', async () => {
    const h = harness();
    await run(h, [open('/slow.md')]);
    const late = h.previews.get('/slow.md');
    await run(h, [opened('/fast.txt')]);
    late?.(start);
    await run(h, [answered('/slow.md', ok(whole))]);
    expect(h.shown()).toEqual(['/fast.txt', '/fast.txt']);
  });
});
