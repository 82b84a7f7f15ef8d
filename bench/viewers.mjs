// The viewers on large documents as the user gets them, in the real window under Xvfb: Markdown
// documents of the given sizes (20 MB by default), a 5,000-row CSV, package locks of 2 MB and
// 20 MB, a 20 MB log, a 20 MB Python source and a 60 KB Markdown. For each: the time from asking
// to open it to the first frame painted with its first blocks; the time from asking to the whole
// document in place with the sheet still ("all drawn": the whole answer arrived and no change to
// the sheet's content for 500 ms since, which for a windowed viewer is the part in view drawn
// whole, code highlighted, for a long document the rest of it joined); the longest the page went
// without answering from the request until all is drawn (a timer every 5 ms in the page: its
// longest gap); then a scripted scroll through it (one step per frame for about three seconds)
// with the frames it got and how long they took, and the CPU time the page's process spent on its
// main thread a frame (the frame's work, which the frame rate shows only in whole display
// frames); the peak memory of the program's web process;
// and, for the floor under the first paint, the same document asked of the back end once more
// with nothing drawn ("answer alone"): the time until its answer is read in the page, and the
// longest stall that alone causes.
// Each case runs in a program of its own; with --against the same cases run in another build too
// (an earlier one, say), the builds taking turns.
//
// Beside the program, for the cases that name a bare page, the floor of the scroll: the same
// content (the document's whole HTML, or the whole table, with the page's own stylesheet) in a
// plain scrolling box of the sheet's size and place, in a bare WebKit page
// (bench/tools/webkit_floor.cpp --page), scrolled by the same steps.
//
// The cases run twice: drawn as the program draws for a user of this machine (composited on a
// GPU; without one, WebKit paints directly), then composited in software, which is how the
// window suites draw under WebDriver on a machine without a GPU. Each mode starts with a case
// run once and not counted, which takes the one-time costs of a first start (caches filled,
// fonts matched) that would otherwise fall on its first case.
//
// With --rounds=N each case runs N times and the figures are medians (min, max) over the rounds;
// --only=text keeps the cases whose name holds the text (--only=a|b: either); --modes=direct or
// --modes=composited keeps one mode (--as-drawn is --modes=direct).
//
//   node bench/viewers.mjs [megabytes...] [--against=path/to/doroze] [--limit=seconds] [--rounds=N] [--only=text] [--modes=...] [--as-drawn]   (after scripts/build)
import { spawn, spawnSync } from 'node:child_process';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { csvRows, logLines, longMarkdown, longPython, onboardedConfig, packageLock, writeDocuments } from '../ui/testdata/documents.mjs';
import { doroze, makeHome, programEnv, startDisplay, startDriver, webProcessMemory } from '../ui/window-tests/driver.mjs';
import { hasRenderNode, mainThreadCpuMs, processTree, spread } from './figures.mjs';

const options = process.argv.slice(2);
const option = (name) => options.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
const sizes = options.filter((a) => !a.startsWith('--')).map(Number);
const against = option('against');
const limitMs = Number(option('limit') ?? 300) * 1000;
const rounds = Number(option('rounds') ?? 1);
const only = option('only');
const onlyModes = options.includes('--as-drawn') ? 'direct' : option('modes');
if (sizes.length === 0) sizes.push(20);
const floorProgram = path.join(path.dirname(doroze), 'doroze-webkit-floor');
const invoke = path.join(path.dirname(doroze), 'doroze-invoke');
// The bare page of a long document holds its first part: enough for every step of the reading
// scroll, and a page WebKit lays out in seconds.
const BARE_HTML_BYTES = 2 * 1024 * 1024;

function markdownOfSize(bytes) {
  const section = longMarkdown(1).length;
  return longMarkdown(Math.ceil(bytes / section));
}

// Runs in the page: opens the document, waits for `selector` to have content and the sheet to
// say this document's first blocks are drawn (the start of a long document shown while the rest
// arrives, or the document drawn and in place; the welcome document's content is there before),
// and resolves with the milliseconds to the first frame after that. From the request on, every
// change to the sheet's content is noted, for SETTLED, and a timer every 5 ms keeps the longest
// gap between its runs: the longest the page could not answer anything.
const OPEN = `
const [file, selector, limit, done] = arguments;
const start = performance.now();
const sheet = document.querySelector('main.content-sheet');
const seen = (window.__benchSheet = { start, last: start, painted: null, opened: null, tick: start, stall: 0 });
seen.timer = setInterval(() => { const now = performance.now(); seen.stall = Math.max(seen.stall, now - seen.tick); seen.tick = now; }, 5);
new MutationObserver(() => (seen.last = performance.now())).observe(sheet, { subtree: true, childList: true, characterData: true, attributes: true });
window.__dorozeTest.openDocument(file).then(() => (seen.opened = performance.now()));
const check = () => {
  const element = document.querySelector(selector);
  const placed = sheet.dataset.restoredFor === file || sheet.dataset.previewFor === file;
  if (placed && element && element.childElementCount > 0) requestAnimationFrame(() => { seen.painted = performance.now(); done(seen.painted - start); });
  else if (performance.now() - start > limit) done(null);
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);`;

// Runs in the page: resolves once the whole document has arrived and the sheet's content has
// not changed for 500 ms since, with the milliseconds from the request to the later of the two
// and the longest stall since the request.
const SETTLED = `
const [done] = arguments;
const seen = window.__benchSheet;
const check = () => {
  if (seen.opened !== null && performance.now() - Math.max(seen.last, seen.opened) > 500) {
    clearInterval(seen.timer);
    done({ settled: Math.max(seen.last, seen.opened, seen.painted) - seen.start, stall: seen.stall });
  } else setTimeout(check, 50);
};
check();`;

// Runs in the page: asks the back end for the document as the viewers' open does (the slices of
// a large answer joined as the bridge joins them), draws nothing, and resolves with the
// milliseconds until the answer is read and the longest stall meanwhile.
const ANSWER = `
const [file, done] = arguments;
const handler = window.webkit.messageHandlers.doroze;
const start = performance.now();
const probe = { last: start, longest: 0 };
const tick = () => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; };
const timer = setInterval(tick, 5);
const whole = async (reply) => {
  if (typeof reply !== 'string' || !reply.startsWith('~slices ')) return reply;
  const headerEnd = reply.indexOf('\\n');
  const [id, count] = reply.slice(8, headerEnd).split(' ');
  const slices = [reply.slice(headerEnd + 1)];
  for (let index = 1; index < Number(count); index++) slices.push(await handler.postMessage({ slice: id, index }));
  return slices.join('');
};
handler.postMessage({ cmd: 'open_file', args: { path: file } }).then(whole).then((reply) => {
  if (typeof reply === 'string') reply = JSON.parse(reply);
  const answer = performance.now() - start;
  tick();
  clearInterval(timer);
  done({ answer, stall: probe.longest, ok: reply?.ok === true });
}, (error) => { clearInterval(timer); done({ error: String(error) }); });`;

// Scrolls `scroller` in `steps` frames, either by `stepPx` per frame (reading) or from top to
// bottom (a sweep, every frame new content), and calls `done` with the intervals between frames.
// Shared by the program's page and the bare page.
const SCROLL_FUNCTION = `
function benchScroll(scroller, steps, stepPx, done) {
  scroller.scrollTop = 0;
  const range = stepPx > 0 ? Math.min(stepPx * steps, scroller.scrollHeight - scroller.clientHeight) : scroller.scrollHeight - scroller.clientHeight;
  const intervals = [];
  let last = null;
  let step = 0;
  const from = performance.timeOrigin + performance.now();
  const frame = (now) => {
    if (last !== null) intervals.push(now - last);
    last = now;
    if (step > steps) return done({ intervals, range, reached: scroller.scrollTop, from, to: performance.timeOrigin + performance.now() });
    scroller.scrollTop = (range * step) / steps;
    step++;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}`;

// Runs in the page: scrolls the first of `selectors` that can scroll.
const SCROLL = `
${SCROLL_FUNCTION}
const [selectors, steps, stepPx, done] = arguments;
const scroller = selectors.map((s) => document.querySelector(s)).find((e) => e && e.scrollHeight > e.clientHeight + 1) ?? document.querySelector(selectors[0]);
benchScroll(scroller, steps, stepPx, done);`;

const KINDS = [
  ['reading scroll 100 px/frame', 100],
  ['sweep top to bottom', 0],
];
const STEPS = 180;

// Runs in the page: what a bare page needs to show the viewer's content as the program does:
// the page's stylesheet, the root's attributes, the sheet's box, and the viewer's drawn tree
// with its windowed content replaced by the whole of it (`whole.html`: the document's HTML;
// `whole.rows`: the table's rows).
const BARE_PARTS = `
const [kind, whole] = arguments;
const css = [...document.styleSheets].flatMap((sheet) => { try { return [...sheet.cssRules].map((r) => r.cssText); } catch { return []; } }).join('\\n');
const root = document.documentElement;
const box = document.querySelector('main.content-sheet').getBoundingClientRect();
const content = document.querySelector('.sheet-content').cloneNode(false);
if (kind === 'markdown') {
  const viewer = document.querySelector('.markdown-viewer').cloneNode(true);
  const body = viewer.querySelector('.markdown-content');
  body.innerHTML = whole.html;
  // A windowed body's padding stands for the chunks not drawn; the bare page holds the content
  // itself, so that its sweep, like the program's, shows new content in every frame.
  body.style.padding = '';
  content.append(viewer);
} else {
  const viewer = document.querySelector('.csv-viewer').cloneNode(true);
  const blocks = [...viewer.querySelectorAll('table.block')];
  blocks.slice(1).forEach((b) => b.remove());
  const table = blocks[0];
  table.style.position = 'static';
  table.style.top = '';
  const rowsBox = viewer.querySelector('.rows');
  rowsBox.style.height = '';
  rowsBox.querySelector('.rows-spacer')?.remove();
  const body = table.tBodies[0];
  const [plain, alt] = [body.rows[0], body.rows[1]];
  const rows = document.createDocumentFragment();
  whole.rows.forEach((cells, r) => {
    const tr = (r % 2 ? alt : plain).cloneNode(true);
    [...tr.cells].forEach((td, c) => (td.textContent = cells[c] ?? ''));
    rows.append(tr);
  });
  body.replaceChildren(rows);
  content.append(viewer);
}
return { css, theme: root.getAttribute('data-theme'), style: root.getAttribute('style') ?? '', box: { left: box.left, top: box.top, width: box.width, height: box.height }, html: content.outerHTML };`;

function barePage(parts) {
  const attr = (value) => String(value ?? '').replaceAll('&', '&amp;').replaceAll('"', '&quot;');
  const { left, top, width, height } = parts.box;
  return `<!doctype html><html lang="en" data-theme="${attr(parts.theme)}" style="${attr(parts.style)}"><head><meta charset="utf-8">
<style>${parts.css.replaceAll('</style', '<\\/style')}</style>
<style>#bare-box { position: fixed; left: ${left}px; top: ${top}px; width: ${width}px; height: ${height}px; overflow-y: auto; scrollbar-width: none; background: var(--content-bg); display: flex; flex-direction: column; }
#bare-box::-webkit-scrollbar { display: none; }</style></head>
<body><div id="bare-box">${parts.html}</div>
<script>${SCROLL_FUNCTION}
const kinds = ${JSON.stringify(KINDS.map(([, stepPx]) => stepPx))};
const results = [];
const box = document.getElementById('bare-box');
const next = () => {
  if (results.length === kinds.length) return webkit.messageHandlers.report.postMessage(JSON.stringify(results));
  benchScroll(box, ${STEPS}, kinds[results.length], (result) => { results.push(result); setTimeout(next, 200); });
};
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(next, 500)));
</script></body></html>`;
}

// The page process (WebKit's web process) below process `pid`, or null while there is none.
async function webProcessBelow(pid) {
  return (await processTree(pid)).find((p) => p.name.startsWith('WebKitWebProces'))?.pid ?? null;
}

// The bare page's scroll in the floor program, in the mode's rendering; one result per kind, with
// the CPU its page process's main thread spent a frame, from samples of it every 10 ms.
function runBarePage(file, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(floorProgram, ['--page', file], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    const samples = [];
    let web = null;
    let sampling = true;
    const sample = async () => {
      while (sampling) {
        web ??= await webProcessBelow(child.pid);
        if (web) samples.push([Date.now(), await mainThreadCpuMs(web)]);
        await new Promise((wake) => setTimeout(wake, 10));
      }
    };
    void sample();
    const cpuAt = (time) => samples.findLast(([at]) => at <= time)?.[1];
    const timer = setTimeout(() => child.kill('SIGKILL'), 600_000);
    child.once('exit', () => {
      sampling = false;
      clearTimeout(timer);
      try {
        const results = JSON.parse(out.trim().split('\n').pop());
        for (const r of results) {
          const [start, end] = [cpuAt(r.from), cpuAt(r.to)];
          if (start !== undefined && end !== undefined) r.cpuPerFrame = (end - start) / r.intervals.length;
        }
        resolve(results);
      } catch {
        reject(new Error(`the bare page gave no figures: ${out.slice(0, 200)}`));
      }
    });
  });
}

// The whole content of a case, as the bare page holds it.
function wholeContent(c, file) {
  if (c.bare === 'csv') return { rows: c.rows };
  const run = spawnSync(invoke, ['open_file', JSON.stringify({ path: file })], { env: { ...process.env, ...home.env }, maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`open_file failed: ${run.stderr}`);
  const html = JSON.parse(run.stdout).data.html;
  if (html.length <= BARE_HTML_BYTES) return { html };
  // Cut before a top-level heading, so the part is whole blocks.
  const cut = html.indexOf('\n<h2', BARE_HTML_BYTES);
  return { html: html.slice(0, cut < 0 ? BARE_HTML_BYTES : cut) };
}

const fps = (scroll) => (scroll.intervals.length * 1000) / scroll.intervals.reduce((a, b) => a + b, 0);
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

function scrollLine(scroll) {
  const total = scroll.intervals.reduce((a, b) => a + b, 0);
  const long = scroll.intervals.filter((t) => t > 50).length;
  return (
    `${scroll.intervals.length} frames in ${total.toFixed(0)} ms = ${fps(scroll).toFixed(1)} fps, median ${quantile(scroll.intervals, 0.5).toFixed(1)} ms,` +
    ` p95 ${quantile(scroll.intervals, 0.95).toFixed(1)} ms, worst ${Math.max(...scroll.intervals).toFixed(0)} ms, ${long} over 50 ms (range ${scroll.range}px)`
  );
}

const gpu = await hasRenderNode();
const modes = [
  { key: 'direct', label: gpu ? 'as drawn here: composited on the GPU' : 'as drawn here: no GPU, painted directly', compositing: gpu ? 'on' : 'off' },
  ...(gpu ? [] : [{ key: 'composited', label: 'composited in software, as under WebDriver', compositing: 'on' }]),
].filter((m) => !onlyModes || onlyModes.split(',').includes(m.key));

const display = await startDisplay();
const home = await makeHome();
const docs = path.join(home.home, 'docs');
await writeDocuments(docs);
// The cases: `drawn` is the element whose content shows the document is drawn, `scroller` the
// elements that may scroll it (the first that can), `bare` the kind of bare page to compare with.
const cases = [];
for (const size of sizes) {
  const markdown = markdownOfSize(size * 1024 * 1024);
  const file = `large-${size}mb.md`;
  await writeFile(path.join(docs, file), markdown);
  cases.push({ name: `Markdown ${(markdown.length / 1048576).toFixed(1)} MB`, file, drawn: '.markdown-content', scroller: ['main.content-sheet'], bare: 'markdown' });
}
const csv = csvRows(5000);
await writeFile(path.join(docs, 'rows.csv'), csv);
const csvTable = csv.trim().split('\n').slice(1).map((line) => line.split(','));
cases.push({ name: 'CSV 5,000 rows x 6', file: 'rows.csv', drawn: '.csv-viewer tbody', scroller: ['.csv-viewer .table-area', 'main.content-sheet'], bare: 'csv', rows: csvTable }); // an older build scrolls the table's own area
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
cases.push({ name: 'Markdown 60 KB (long.md)', file: 'long.md', drawn: '.markdown-content', scroller: ['main.content-sheet'], bare: 'markdown' });
// Run once at the start of each mode, not counted.
const WARM_UP = { name: 'warm-up (long-two.md)', file: 'long-two.md', drawn: '.markdown-content', scroller: ['main.content-sheet'] };
await mkdir(home.configDir, { recursive: true });
await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
const builds = [{ label: 'this build', binary: doroze }, ...(against ? [{ label: `against ${against}`, binary: against }] : [])];
const bareDir = path.join(home.home, 'bare');
await mkdir(bareDir, { recursive: true });

// One case in a program of its own; resolves with its figures, or null when it gave none.
async function runCase(driver, c, build, mode, { bare = false } = {}) {
  const session = await driver.newSession({ binary: build.binary });
  const file = path.join(docs, c.file);
  try {
    await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
    await session.executeAsync(
      "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 1200, height: 800 } }).then(done, done);",
    );
    await session.request('POST', '/timeouts', { script: limitMs + 600_000 });
    const paint = await session.request('POST', '/execute/async', { script: OPEN, args: [file, c.drawn, limitMs] }, limitMs + 60_000).catch(() => null);
    if (paint === null) return { failed: `did not open within ${limitMs / 1000} s` };
    const settled = await session.request('POST', '/execute/async', { script: SETTLED, args: [] }, 600_000);
    // The page's process does the frame's script, layout and painting on its main thread: its CPU
    // time a frame is the frame's work, which the frame rate shows only in steps of the display's.
    const web = await webProcessBelow(driver.child.pid);
    const scrolls = [];
    for (const [, stepPx] of KINDS) {
      const before = web ? await mainThreadCpuMs(web) : 0;
      const scroll = await session.request('POST', '/execute/async', { script: SCROLL, args: [c.scroller, STEPS, stepPx] }, 600_000);
      if (web) scroll.cpuPerFrame = ((await mainThreadCpuMs(web)) - before) / scroll.intervals.length;
      scrolls.push(scroll);
    }
    if (mode.compositing === 'on') await session.screenshot(`bench-${c.file.replaceAll('.', '-')}-composited${build === builds[0] ? '' : '-against'}`);
    const memory = await webProcessMemory(driver);
    const answer = await session.request('POST', '/execute/async', { script: ANSWER, args: [file] }, 600_000);
    let bareScrolls = null;
    if (bare && c.bare) {
      await session.request('POST', '/execute/sync', { script: 'document.querySelector("main.content-sheet").scrollTop = 0;', args: [] });
      const parts = await session.request('POST', '/execute/sync', { script: BARE_PARTS, args: [c.bare, wholeContent(c, file)] }, 600_000);
      const page = path.join(bareDir, `${c.file}.html`);
      await writeFile(page, barePage(parts));
      bareScrolls = await runBarePage(page, { ...programEnv(display.display, home), DOROZE_COMPOSITING: mode.compositing });
      await rm(page, { force: true });
    }
    return {
      paint,
      settled: settled.settled,
      stall: settled.stall,
      scrolls,
      bareScrolls,
      peakMb: memory ? memory.peakKb / 1024 : undefined,
      ...(answer.ok ? { answer: answer.answer, answerStall: answer.stall } : {}),
    };
  } catch (error) {
    // A build too slow for a step (a request over the driver's limit) gives no figures for it.
    return { failed: `gave no figures: ${error.cause?.code ?? error.message}` };
  } finally {
    await session.end().catch(() => {});
  }
}

function summarise(name, runs) {
  const good = runs.filter((r) => !r.failed);
  for (const r of runs.filter((r) => r.failed)) console.log(`${name.padEnd(34)} ${r.failed}`);
  if (good.length === 0) return;
  console.log(`${name.padEnd(34)} first blocks painted ${spread(good.map((r) => r.paint))}; all drawn ${spread(good.map((r) => r.settled))}`);
  const some = (key) => good.map((r) => r[key]).filter((v) => v !== undefined);
  console.log(`${''.padEnd(36)}longest stall ${spread(some('stall'))}; web process peak ${spread(some('peakMb'), { unit: 'MB' })}`);
  if (some('answer').length) console.log(`${''.padEnd(36)}answer alone ${spread(some('answer'))}, its stall ${spread(some('answerStall'))}`);
  KINDS.forEach(([kind], k) => {
    const program = good.map((r) => fps(r.scrolls[k]));
    console.log(`${''.padEnd(36)}${kind}: ${spread(program, { unit: 'fps', digits: 1 })}; last run: ${scrollLine(good.at(-1).scrolls[k])}`);
    const work = good.map((r) => r.scrolls[k].cpuPerFrame).filter((v) => v !== undefined);
    if (work.length) console.log(`${''.padEnd(38)}the page process's main thread: ${spread(work, { digits: 1 })} of CPU a frame`);
    const bares = good.filter((r) => r.bareScrolls).map((r) => fps(r.bareScrolls[k]));
    if (bares.length) {
      const ratios = good.filter((r) => r.bareScrolls).map((r) => (fps(r.scrolls[k]) / fps(r.bareScrolls[k])) * 100);
      console.log(`${''.padEnd(38)}bare WebKit page, same content and box: ${spread(bares, { unit: 'fps', digits: 1 })}; the program at ${spread(ratios, { unit: '%', digits: 0 })} of it (bare range ${good.at(-1).bareScrolls[k].range}px)`);
      const bareWork = good.map((r) => r.bareScrolls?.[k].cpuPerFrame).filter((v) => v !== undefined);
      if (bareWork.length) console.log(`${''.padEnd(40)}its page process's main thread: ${spread(bareWork, { digits: 1 })} of CPU a frame`);
    }
  });
}

try {
  for (const mode of modes) {
    console.log(`-- ${mode.label}`);
    // The program reads this when it starts; each driver's programs inherit it.
    process.env.DOROZE_COMPOSITING = mode.compositing;
    const driver = await startDriver(display.display, home);
    try {
      for (const build of builds) await runCase(driver, WARM_UP, build, mode);
      const chosen = cases.filter((c) => !only || only.split('|').some((part) => c.name.includes(part)));
      const figures = new Map();
      for (let round = 0; round < rounds; round++) {
        for (const c of chosen) {
          for (const build of builds) {
            const key = builds.length > 1 ? `${c.name} [${build.label}]` : c.name;
            const result = await runCase(driver, c, build, mode, { bare: build === builds[0] });
            if (process.env.BENCH_VERBOSE && !result.failed) console.log(`  ${key} round ${round + 1}: paint ${result.paint.toFixed(0)} ms, fps ${result.scrolls.map(fps).map((f) => f.toFixed(1)).join(' / ')}`);
            figures.set(key, [...(figures.get(key) ?? []), result]);
          }
        }
      }
      for (const [name, runs] of figures) summarise(name, runs);
    } finally {
      await driver.stop();
    }
  }
} finally {
  await home.remove();
  await display.stop();
}
