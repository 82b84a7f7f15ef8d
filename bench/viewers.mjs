// The viewers on large documents as the user gets them, in the real window under Xvfb: Markdown
// documents of the given sizes (20 MB by default), a 5,000-row CSV, package locks of 2 MB and
// 20 MB, a 20 MB log, a 20 MB Python source, and a small page (60 KB of Markdown) for the rate
// this machine scrolls at. For each: the time from asking to open it to the first frame painted
// with its content; the longest the page went without answering from then until all is drawn
// (a timer every 5 ms in the page: its longest gap); a scripted scroll through it (one step per
// frame for about three seconds) with the frames it got and how long they took; the peak
// memory of the program's web process; and, for the floor under the first paint, the same
// document asked of the back end once more with nothing drawn: the time until its answer is
// read in the page, and the longest stall that alone causes. With several rounds, each figure is given as the median
// and the least and most of the rounds.
// Each case runs in a program of its own; with --against the same cases run in another build too
// (an earlier one, say), one after the other in the same run.
//
// The cases run twice: drawn as the program draws for a user of this machine (composited on a
// GPU; without one, WebKit paints directly), then composited in software, which is how the
// window suites draw under WebDriver on a machine without a GPU.
//
// With --rounds=N each case runs N times, the builds taking turns; --only=text keeps the cases
// whose name holds the text (--only=a|b: either); --as-drawn runs only the way this machine
// draws for a user.
//
//   node bench/viewers.mjs [megabytes...] [--against=path/to/doroze] [--limit=seconds] [--rounds=N] [--only=text] [--as-drawn]   (after scripts/build)
import { access, constants, mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { csvRows, logLines, longMarkdown, longPython, onboardedConfig, packageLock, writeDocuments } from '../ui/testdata/documents.mjs';
import { doroze, makeHome, startDisplay, startDriver, webProcessMemory } from '../ui/window-tests/driver.mjs';

const options = process.argv.slice(2);
const sizes = options.filter((a) => !a.startsWith('--')).map(Number);
const against = options.find((a) => a.startsWith('--against='))?.slice('--against='.length);
const limitMs = Number(options.find((a) => a.startsWith('--limit='))?.slice('--limit='.length) ?? 300) * 1000;
const rounds = Number(options.find((a) => a.startsWith('--rounds='))?.slice('--rounds='.length) ?? 1);
const only = options.find((a) => a.startsWith('--only='))?.slice('--only='.length);
if (sizes.length === 0) sizes.push(20);

function markdownOfSize(bytes) {
  const section = longMarkdown(1).length;
  return longMarkdown(Math.ceil(bytes / section));
}

// Runs in the page: opens the document, waits for `selector` to have content and the sheet to
// say this document is drawn and in place (the welcome document's content is there before), and
// resolves with the milliseconds to the first frame after that. A timer every 5 ms keeps the
// longest gap between its runs: the longest the page could not answer anything.
const OPEN = `
const [file, selector, limit, done] = arguments;
const start = performance.now();
const probe = { last: start, longest: 0 };
probe.timer = setInterval(() => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; }, 5);
window.__benchProbe = probe;
window.__dorozeTest.openDocument(file);
const check = () => {
  const element = document.querySelector(selector);
  const placed = document.querySelector('main.content-sheet')?.dataset.restoredFor === file;
  if (placed && element && element.childElementCount > 0) requestAnimationFrame(() => done(performance.now() - start));
  else if (performance.now() - start > limit) done(null);
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);`;

// Runs in the page: resolves once `selector` has stopped growing (and code is highlighted), with
// the milliseconds it took and the longest stall since the document was asked for.
const SETTLED = `
const [selector, done] = arguments;
const start = performance.now();
let count = -1;
let since = start;
const check = () => {
  const now = (document.querySelector(selector)?.childElementCount ?? 0) + (document.querySelector('.code-viewer.highlighted, .code-viewer .highlighted') ? 1 : 0);
  if (now !== count) { count = now; since = performance.now(); }
  if (performance.now() - since > 500) {
    clearInterval(window.__benchProbe.timer);
    done({ settled: since - start, stall: window.__benchProbe.longest });
  } else setTimeout(check, 50);
};
check();`;

// Runs in the page: scrolls the first of `selectors` that can scroll, in `steps` frames, either by `stepPx` per frame (reading)
// or from top to bottom (a sweep, every frame new content), and resolves with the intervals
// between the frames.
const SCROLL = `
const [selectors, steps, stepPx, done] = arguments;
const scroller = selectors.map((s) => document.querySelector(s)).find((e) => e && e.scrollHeight > e.clientHeight + 1) ?? document.querySelector(selectors[0]);
scroller.scrollTop = 0;
const range = stepPx > 0 ? Math.min(stepPx * steps, scroller.scrollHeight - scroller.clientHeight) : scroller.scrollHeight - scroller.clientHeight;
const intervals = [];
let last = null;
let step = 0;
const frame = (now) => {
  if (last !== null) intervals.push(now - last);
  last = now;
  if (step > steps) return done({ intervals, range, reached: scroller.scrollTop });
  scroller.scrollTop = (range * step) / steps;
  step++;
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);`;

// Runs in the page: asks the back end for the document as the viewers' open does, draws nothing,
// and resolves with the milliseconds until the answer is read and the longest stall meanwhile.
const ANSWER = `
const [file, done] = arguments;
const start = performance.now();
const probe = { last: start, longest: 0 };
const tick = () => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; };
const timer = setInterval(tick, 5);
window.webkit.messageHandlers.doroze.postMessage({ cmd: 'open_file', args: { path: file } }).then((reply) => {
  if (typeof reply === 'string') reply = JSON.parse(reply);
  const answer = performance.now() - start;
  tick();
  clearInterval(timer);
  done({ answer, stall: probe.longest, ok: reply?.ok === true });
}, (error) => done({ error: String(error) }));`;

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

function report(name, paint, drawn, kind, scroll) {
  const total = scroll.intervals.reduce((a, b) => a + b, 0);
  const long = scroll.intervals.filter((t) => t > 50).length;
  console.log(
    `${name.padEnd(26)} first paint ${paint.toFixed(0).padStart(6)} ms, all drawn ${drawn.settled.toFixed(0).padStart(6)} ms later, longest stall ${drawn.stall.toFixed(0)} ms | ${kind}: ${scroll.intervals.length} frames in ${total.toFixed(0)} ms` +
      ` = ${((scroll.intervals.length * 1000) / total).toFixed(1)} fps, median ${quantile(scroll.intervals, 0.5).toFixed(1)} ms,` +
      ` p95 ${quantile(scroll.intervals, 0.95).toFixed(1)} ms, worst ${Math.max(...scroll.intervals).toFixed(0)} ms, ${long} over 50 ms` +
      ` (range ${scroll.range}px)`,
  );
  return { fps: (scroll.intervals.length * 1000) / total, long };
}

// The rounds of one case and build: each figure's median and its least and most.
function summarize(name, runs) {
  const figure = (label, values, unit, digits = 0) => {
    if (values.length === 0) return `${label} -`;
    const sorted = [...values].sort((a, b) => a - b);
    const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
    return `${label} ${median.toFixed(digits)}${unit} (${sorted[0].toFixed(digits)}–${sorted[sorted.length - 1].toFixed(digits)})`;
  };
  const pick = (key) => runs.map((r) => r[key]).filter((v) => v !== undefined);
  console.log(
    `${name.padEnd(26)} ${runs.length} runs, ${runs.filter((r) => r.paint === undefined).length} not opened: ` +
      [
        figure('first paint', pick('paint'), ' ms'),
        figure('longest stall', pick('stall'), ' ms'),
        figure('reading fps', pick('readingFps'), '', 1),
        figure('sweep fps', pick('sweepFps'), '', 1),
        figure('sweep frames over 50 ms', pick('sweepLong'), ''),
        figure('web peak', pick('peakMb'), ' MB'),
        figure('answer alone', pick('answer'), ' ms'),
        figure('its stall', pick('answerStall'), ' ms'),
      ].join(', '),
  );
}

// The program composites when it may open a GPU render node, as the window itself decides.
async function hasRenderNode() {
  const names = await readdir('/dev/dri').catch(() => []);
  for (const name of names.filter((n) => n.startsWith('renderD'))) {
    if (await access(path.join('/dev/dri', name), constants.R_OK | constants.W_OK).then(() => true, () => false)) return true;
  }
  return false;
}
const gpu = await hasRenderNode();
const modes = [
  { label: gpu ? 'as drawn here: composited on the GPU' : 'as drawn here: no GPU, painted directly', compositing: gpu ? 'on' : 'off' },
  ...(gpu || options.includes('--as-drawn') ? [] : [{ label: 'composited in software, as under WebDriver', compositing: 'on' }]),
];

const display = await startDisplay();
const home = await makeHome();
const docs = path.join(home.home, 'docs');
await writeDocuments(docs);
const cases = [];
for (const size of sizes) {
  const markdown = markdownOfSize(size * 1024 * 1024);
  const file = `large-${size}mb.md`;
  await writeFile(path.join(docs, file), markdown);
  cases.push({ name: `Markdown ${(markdown.length / 1048576).toFixed(1)} MB`, file, drawn: '.markdown-content', scroller: ['main.content-sheet'] });
}
await writeFile(path.join(docs, 'rows.csv'), csvRows(5000));
cases.push({ name: 'CSV 5,000 rows x 6', file: 'rows.csv', drawn: '.csv-viewer tbody', scroller: ['.csv-viewer .table-area', 'main.content-sheet'] }); // an older build scrolls the table's own area
for (const megabytes of [2, 20]) {
  const file = `lock-${megabytes}mb.json`;
  await writeFile(path.join(docs, file), packageLock(megabytes * 1024 * 1024));
  cases.push({ name: `JSON ${megabytes} MB (package lock)`, file, drawn: '.json-viewer .rows-body', scroller: ['main.content-sheet'] });
}
await writeFile(path.join(docs, 'service.log'), logLines(20 * 1024 * 1024));
cases.push({ name: 'Log 20 MB', file: 'service.log', drawn: '.plaintext-viewer .text-body', scroller: ['main.content-sheet'] });
await writeFile(path.join(docs, 'huge.py'), longPython(Math.ceil((20 * 1024 * 1024) / 28)));
// An older build draws code in one block of its own.
cases.push({ name: 'Python 20 MB', file: 'huge.py', drawn: '.code-viewer .code-body, .code-viewer .plain, .code-viewer pre', scroller: ['main.content-sheet'] });
cases.push({ name: 'Markdown 60 KB (long.md)', file: 'long.md', drawn: '.markdown-content', scroller: ['main.content-sheet'] });
await mkdir(home.configDir, { recursive: true });
await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
const builds = [{ label: 'this build', binary: doroze }, ...(against ? [{ label: `against ${against}`, binary: against }] : [])];

async function runCase(driver, c, build, mode) {
  const session = await driver.newSession({ binary: build.binary });
  const name = builds.length > 1 ? `${c.name} [${build.label}]` : c.name;
  const figures = {};
  try {
    await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
    await session.executeAsync(
      "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 1200, height: 800 } }).then(done, done);",
    );
    await session.request('POST', '/timeouts', { script: limitMs + 600_000 });
    const paint = await session
      .request('POST', '/execute/async', { script: OPEN, args: [path.join(docs, c.file), c.drawn, limitMs] }, limitMs + 60_000)
      .catch(() => null);
    if (paint === null) {
      console.log(`${name.padEnd(26)} did not open within ${limitMs / 1000} s`);
      return figures;
    }
    figures.paint = paint;
    const drawn = await session.request('POST', '/execute/async', { script: SETTLED, args: [c.drawn] }, 600_000);
    figures.stall = drawn.stall;
    for (const [kind, stepPx] of [['reading scroll 100 px/frame', 100], ['sweep top to bottom', 0]]) {
      const scroll = await session.request('POST', '/execute/async', { script: SCROLL, args: [c.scroller, 180, stepPx] }, 600_000);
      const { fps, long } = report(name, paint, drawn, kind, scroll);
      if (stepPx > 0) figures.readingFps = fps;
      else Object.assign(figures, { sweepFps: fps, sweepLong: long });
    }
    const memory = await webProcessMemory(driver);
    if (memory) {
      figures.peakMb = memory.peakKb / 1024;
      console.log(`${name.padEnd(26)} web process peak ${figures.peakMb.toFixed(0)} MB`);
    }
    const answer = await session.request('POST', '/execute/async', { script: ANSWER, args: [path.join(docs, c.file)] }, 600_000);
    if (answer.ok) {
      Object.assign(figures, { answer: answer.answer, answerStall: answer.stall });
      console.log(`${name.padEnd(26)} the answer alone read in ${answer.answer.toFixed(0)} ms, the page stalled ${answer.stall.toFixed(0)} ms by it`);
    }
    if (mode.compositing === 'on') await session.screenshot(`bench-${c.file.replaceAll('.', '-')}-${mode.compositing === 'on' ? 'composited' : 'direct'}${build === builds[0] ? '' : '-against'}`);
  } catch (error) {
    // A build too slow for a step (a request over the driver's limit) gives no figures for it.
    console.log(`${name.padEnd(26)} gave no figures: ${error.cause?.code ?? error.message}`);
  } finally {
    await session.end().catch(() => {});
  }
  return figures;
}

try {
  for (const mode of modes) {
    console.log(`-- ${mode.label}`);
    // The program reads this when it starts; each driver's programs inherit it.
    process.env.DOROZE_COMPOSITING = mode.compositing;
    const driver = await startDriver(display.display, home);
    try {
      const summaries = [];
      for (const c of cases.filter((c) => !only || only.split('|').some((part) => c.name.includes(part)))) {
        const runs = new Map(builds.map((build) => [build, []]));
        for (let round = 0; round < rounds; round++) for (const build of builds) runs.get(build).push(await runCase(driver, c, build, mode));
        for (const build of builds) summaries.push([builds.length > 1 ? `${c.name} [${build.label}]` : c.name, runs.get(build)]);
      }
      console.log(`-- ${mode.label}: medians (least–most) of ${rounds} round${rounds === 1 ? '' : 's'}`);
      for (const [name, runs] of summaries) summarize(name, runs);
    } finally {
      await driver.stop();
    }
  }
} finally {
  await home.remove();
  await display.stop();
}
