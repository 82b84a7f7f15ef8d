// An open document that changes on disk, in the real window under Xvfb, as it happens in a day's
// use. Two cases, each in a program of its own:
//
// - rewrite: a 1 MB log is open when `head -c 15000000 big.log > open.log` rewrites it (the
//   shell writes it in thousands of chunks). Counted: the file events the page heard for it, the
//   times the page asked for the document again (`open_file`), the time from the write to the
//   last of those answers, the peak memory of the page's process, and whether the window shows
//   the new end of the file.
// - growing: a log of 2 MB, the reader half way down, grows by one line a second for a minute
//   (--seconds=N). Counted: the reloads, the shortest time between two of them, the line at the
//   top of the view before and after (the reader's place), and each reload's time beside the time
//   of opening the same file (each the time to the answer of `open_file` in the page; the median
//   of three openings).
//
// With --against=path/to/doroze the same cases run in another build too (main's, say), which
// gives the figures before and after. Each case stops counting --limit seconds (90) after its
// last write, whatever the page is still doing.
//
//   node bench/file_events.mjs [--against=path/to/doroze] [--seconds=60] [--limit=90] [--only=rewrite|growing]   (after scripts/build)
import { spawnSync } from 'node:child_process';
import { appendFile, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { logLines, onboardedConfig } from '../ui/testdata/documents.mjs';
import { doroze, makeHome, startDisplay, startDriver, webProcessMemory } from '../ui/window-tests/driver.mjs';
import { median, sleep, spread } from './figures.mjs';

const options = process.argv.slice(2);
const option = (name, fallback) => options.find((o) => o.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const seconds = Number(option('seconds', 60));
const limitMs = Number(option('limit', 90)) * 1000;
const only = option('only', '');
const builds = [{ name: 'this build', binary: doroze }];
if (option('against', '')) builds.push({ name: option('against', ''), binary: path.resolve(option('against', '')) });

// Counts, in the page, every `open_file` it asks (with the time it took) and every file event it hears.
const COUNT = `
  const handler = window.webkit.messageHandlers.doroze;
  const send = handler.postMessage.bind(handler);
  const record = (window.__bench = { opens: [], events: 0 });
  handler.postMessage = (message) => {
    if (message?.cmd !== 'open_file') return send(message);
    const entry = { path: message.args?.path, at: performance.now(), took: null };
    record.opens.push(entry);
    const answer = send(message);
    answer.then(() => (entry.took = performance.now() - entry.at), () => (entry.took = -1));
    return answer;
  };
  const deliver = window.__dorozeEvent;
  window.__dorozeEvent = (...args) => {
    if (JSON.stringify(args).includes('file_event')) record.events++;
    return deliver(...args);
  };
  return true;`;

const TOP_LINE = `
  const sheet = document.querySelector('main.content-sheet');
  const box = sheet.getBoundingClientRect();
  const hit = document.caretRangeFromPoint(box.left + box.width / 2, box.top + 40);
  if (!hit) return null;
  const text = hit.startContainer.textContent ?? '';
  const from = text.lastIndexOf('\\n', hit.startOffset - 1) + 1;
  const to = text.indexOf('\\n', hit.startOffset);
  return text.slice(from, to < 0 ? undefined : to);`;

const display = await startDisplay();
const results = [];

async function withProgram(build, run) {
  const home = await makeHome();
  const docs = path.join(home.home, 'docs');
  await mkdir(docs, { recursive: true });
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
  await home.windowSize(1200, 900);
  const driver = await startDriver(display.display, home);
  let session;
  try {
    session = await driver.newSession({ binary: build.binary });
    await session.request('POST', '/timeouts', { script: 600_000 });
    await session.waitFor("return document.querySelector('main.content-sheet') !== null;", 'the main view');
    return await run({ session, docs, driver });
  } finally {
    await session?.end().catch(() => {});
    await driver.stop();
    await home.remove();
  }
}

async function openIn(session, file) {
  await session.executeAsync(
    'const done = arguments[arguments.length - 1]; window.__dorozeTest.openDocument(arguments[0]).then(() => done(true), (e) => done(String(e)));',
    file,
  );
  await session.waitFor(
    "const s = document.querySelector('main.content-sheet'); return s?.dataset.restoredFor === arguments[0] && document.querySelector('.plaintext-viewer pre') !== null;",
    `${file} drawn`,
    120_000,
    file,
  );
}

/** Whether the page shows the line count of the file as it now is (its File Info). */
function showsLineCount(session, file) {
  const newlines = Number(spawnSync('wc', ['-l', file], { encoding: 'utf8' }).stdout.trim().split(/\s+/)[0]);
  return session.execute(
    "const text = document.querySelector('.right-sidebar')?.textContent ?? ''; return arguments[0].some((n) => text.includes('Lines: ' + n));",
    [newlines, newlines + 1],
  );
}

const opensOf = (record, file) => record.opens.filter((o) => o.path === file);

/** Waits until no open_file is out and none came for `quietMs`, or the limit. */
async function settle(session, file, since, quietMs = 5_000) {
  for (;;) {
    const record = await session.execute('return window.__bench;');
    const opens = opensOf(record, file);
    const lastAt = Math.max(0, ...opens.map((o) => o.at + (o.took ?? 0)));
    const pageNow = await session.execute('return performance.now();');
    const outstanding = opens.some((o) => o.took === null);
    if (!outstanding && pageNow - Math.max(lastAt, since) > quietMs) return { record, cut: false };
    if (pageNow - since > limitMs) return { record, cut: true };
    await sleep(250);
  }
}

async function rewrite(build) {
  return withProgram(build, async ({ session, docs, driver }) => {
    const big = path.join(docs, 'big.log');
    const file = path.join(docs, 'open.log');
    await writeFile(big, logLines(20 * 1024 * 1024));
    await writeFile(file, logLines(1024 * 1024));
    await openIn(session, file);
    await session.execute(COUNT);
    const since = await session.execute('return performance.now();');
    spawnSync('sh', ['-c', 'head -c 15000000 big.log > open.log'], { cwd: docs });
    const { record, cut } = await settle(session, file, since);
    const opens = opensOf(record, file);
    const done = Math.max(...opens.map((o) => o.at + (o.took ?? 0)));
    const memory = await webProcessMemory(driver);
    const shown = await showsLineCount(session, file);
    return {
      events: record.events,
      reloads: opens.length,
      lastAnswerS: opens.length ? (done - since) / 1000 : 0,
      peakMb: memory ? memory.peakKb / 1024 : null,
      newContentShown: shown,
      cut,
    };
  });
}

async function growing(build) {
  return withProgram(build, async ({ session, docs }) => {
    const file = path.join(docs, 'grow.log');
    await writeFile(file, logLines(2 * 1024 * 1024));
    // What opening it takes: the answer to `open_file`, as a reload asks for it; three times.
    await session.execute(COUNT);
    for (let i = 0; i < 3; i++) await openIn(session, file);
    await sleep(500);
    const firstOpen = median(opensOf(await session.execute('return window.__bench;'), file).map((o) => o.took));
    await session.execute(
      "const s = document.querySelector('main.content-sheet'); s.scrollTop = (s.scrollHeight - s.clientHeight) / 2;",
    );
    await sleep(1_000);
    const before = await session.execute(TOP_LINE);
    const since = await session.execute('return performance.now();');
    for (let i = 0; i < seconds; i++) {
      await appendFile(file, `2025-03-05T09:00:${String(i % 60).padStart(2, '0')}.000Z INFO  [tail] appended line ${i + 1}\n`);
      await sleep(1_000);
    }
    const { record, cut } = await settle(session, file, since, 3_000);
    const reloads = opensOf(record, file).filter((o) => o.at >= since);
    const gaps = reloads.slice(1).map((o, i) => o.at - reloads[i].at);
    const after = await session.execute(TOP_LINE);
    const shown = await showsLineCount(session, file);
    return {
      reloads: reloads.length,
      shortestGapMs: gaps.length ? Math.min(...gaps) : null,
      reloadMs: reloads.map((o) => o.took).filter((t) => t !== null && t >= 0),
      openMs: firstOpen,
      placeKept: before !== null && before === after,
      before,
      after,
      lastLineShown: shown,
      cut,
    };
  });
}

try {
  for (const build of builds) {
    const row = { build: build.name };
    if (!only || only === 'rewrite') row.rewrite = await rewrite(build).catch((e) => ({ failed: e.message }));
    if (!only || only === 'growing') row.growing = await growing(build).catch((e) => ({ failed: e.message }));
    results.push(row);
  }
} finally {
  await display.stop();
}

for (const row of results) {
  console.log(`\n${row.build}`);
  const r = row.rewrite;
  if (r?.failed) console.log(`  rewrite: failed: ${r.failed}`);
  else if (r) {
    console.log(
      `  rewrite of 15 MB: ${r.events} file events heard, ${r.reloads} reloads, last answer ${r.lastAnswerS.toFixed(1)} s after the write${r.cut ? ' (cut at the limit, still reloading)' : ''}, page process peak ${r.peakMb?.toFixed(0)} MB, new content shown: ${r.newContentShown}`,
    );
  }
  const g = row.growing;
  if (g?.failed) console.log(`  growing: failed: ${g.failed}`);
  else if (g) {
    console.log(
      `  growing by a line a second for ${seconds} s: ${g.reloads} reloads, shortest gap ${g.shortestGapMs?.toFixed(0) ?? '-'} ms, place kept: ${g.placeKept} (${JSON.stringify(g.before?.slice(0, 40))} → ${JSON.stringify(g.after?.slice(0, 40))}), line count shown: ${g.lastLineShown}${g.cut ? ' (cut at the limit)' : ''}`,
    );
    console.log(`    a reload: ${spread(g.reloadMs)}; opening it: ${g.openMs?.toFixed(0)} ms (median of 3); median reload / opening ${g.openMs ? (median(g.reloadMs) / g.openMs).toFixed(2) : '-'}`);
  }
}
