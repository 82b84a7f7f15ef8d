// The reader's place in the real window while the text and the window change size. A long
// Markdown changelog (and a shorter one, drawn whole) is read at 40%; the text is made larger
// with Ctrl+= eight times, the reading font is changed in the quick selector, and the window is
// resized through four sizes as a window manager resizes it: after each change the text at the
// top of the view is the text that was there, within one line. Then plain text, a screenplay,
// code and a table keep their place through the same window sizes (and the first two through
// the larger text).
//
// A changelog whose every release has the same headings ("Bug fixes", "Features") keeps its place
// when the file changes on disk: a newline appended, a word edited in the line at the top, a
// paragraph added at the top; drawn whole and drawn a part at a time, and across from one to the
// other as it grows.
//
// The place at the top of the view is the line of text there; after a change the view's top
// should be within the lines that text is on now, or a line from them at most. The documents'
// blocks and lines start with a mark "[§n]", numbered in order, for the eye on the screenshots.
import assert from 'node:assert/strict';
import { access, appendFile, copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver, startSizedProgram, xdotool } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let display;
let home;
let driver;
let docs;

const WORDS = ('the reader keeps a place in a long document while the window and its text change size around it ' +
  'every release lists its changes fixes notes and the people who made them in order').split(' ');
const words = (seed, count) => Array.from({ length: count }, (_, i) => WORDS[(seed * 7 + i * 13) % WORDS.length]).join(' ');

/** A changelog of some `bytes`: releases with headings, paragraphs, lists of changes, code and quotes. */
function changelog(bytes) {
  const out = ['# A Long Changelog', ''];
  let n = 0;
  const mark = () => `[§${++n}]`;
  let size = 0;
  const push = (text) => {
    out.push(text, '');
    size += text.length + 2;
  };
  for (let release = 1; size < bytes; release++) {
    push(`## ${mark()} Version ${release}.0.0, released on day ${release}`);
    push(`${mark()} ${words(release, 20 + (release % 7) * 18)}.`);
    push(`### ${mark()} Notable changes`);
    const items = 6 + (release % 5) * 9;
    push(
      Array.from({ length: items }, (_, i) => `* ${mark()} **area ${i % 9}**: ${words(release + i, 6 + ((release * i) % 23))} (#${release * 100 + i})`).join('\n'),
    );
    if (release % 3 === 0) push(['```js', ...Array.from({ length: 4 + (release % 9) }, (_, i) => `${i === 0 ? `// ${mark()} ` : ''}const step${i} = run(${i}, "${words(i, 3)}");`), '```'].join('\n'));
    if (release % 4 === 1) push(`> ${mark()} ${words(release * 3, 30)}.`);
    push(`${mark()} ${words(release * 5, 12 + (release % 11) * 9)}.`);
    push(Array.from({ length: 3 + (release % 4) }, (_, i) => `${i + 1}. ${mark()} ${words(release + i * 2, 5 + ((release + i) % 17))}`).join('\n'));
  }
  return out.join('\n');
}

/** Lines of text of many lengths, some wrapping in a narrow window and some in a wide one too. */
function textLines(count) {
  return Array.from({ length: count }, (_, i) => `[§${i + 1}] ${words(i, 3 + ((i * 37) % 41))}`).join('\n') + '\n';
}

const codeLines = (count) =>
  Array.from({ length: count }, (_, i) => `value_${i} = compute(${i}, "${words(i, 2 + (i % 9))}")  # [§${i + 1}]`).join('\n') + '\n';

/** A screenplay of scenes whose action and speeches run from a few words to several lines. */
function screenplay(scenes) {
  const out = ['Title: A Long Script', ''];
  let n = 0;
  for (let s = 1; s <= scenes; s++) {
    out.push(`INT. ROOM ${s} - DAY`, '', `[§${++n}] ${words(s, 8 + (s % 9) * 7)}.`, '', s % 2 ? 'MARA' : 'JONAS', `[§${++n}] ${words(s * 3, 4 + (s % 5) * 6)}.`, '');
  }
  return out.join('\n');
}

const tableRows = (count) => ['id,name,note', ...Array.from({ length: count }, (_, i) => `[§${i + 1}],name ${i},${words(i, 4)}`)].join('\n') + '\n';

/**
 * A changelog of `releases` releases, the newest first, each with the headings "Bug fixes" and
 * "Features" over lists of `items` one-line changes, and a paragraph.
 */
function repeatedHeadings(releases, items) {
  const out = ['# Changelog', ''];
  let n = 0;
  const list = (release, count) => Array.from({ length: count }, (_, i) => `* [§${++n}] ${words(release + i, 4 + ((release + i) % 5))} (#${release * 100 + i})`).join('\n');
  for (let release = releases; release >= 1; release--) {
    out.push(`## ${release}.0.0 (day ${release})`, '', '### Bug fixes', '', list(release, items), '', '### Features', '', list(release * 3, Math.max(2, items >> 1)), '');
    out.push(`[§${++n}] ${words(release * 5, 30 + (release % 7) * 8)}.`, '');
  }
  return out.join('\n');
}

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await mkdir(docs, { recursive: true });
  await writeFile(path.join(docs, 'changelog.md'), changelog(800 * 1024));
  await writeFile(path.join(docs, 'release-notes.md'), changelog(120 * 1024));
  await writeFile(path.join(docs, 'notes.txt'), textLines(12_000));
  await writeFile(path.join(docs, 'module.py'), codeLines(12_000));
  await writeFile(path.join(docs, 'table.csv'), tableRows(12_000));
  await writeFile(path.join(docs, 'script.fountain'), screenplay(3_000));
  await writeFile(path.join(docs, 'releases.md'), repeatedHeadings(160, 6));
  await writeFile(path.join(docs, 'releases-long.md'), repeatedHeadings(160, 30));
  await writeFile(path.join(docs, 'releases-growing.md'), repeatedHeadings(160, 12));
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
  driver = await startDriver(display.display, home);
});

after(async () => {
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

// The place at the top of the sheet's viewport: the characters of the line at the view's top (of
// one text node, kept in the page's memory as it is), and how far above the first of them the
// view's top is when that line stands below it (in the gap before a block). Given a place, how
// far the view's top is from the lines those characters are on now: 0 when it is on one of them.
const PLACE = `
  const sheet = document.querySelector('main.content-sheet');
  const top = sheet.getBoundingClientRect().top + sheet.clientTop;
  const range = document.createRange();
  const box = (node, offset) => {
    range.setStart(node, offset);
    range.setEnd(node, offset + 1);
    const rects = range.getClientRects();
    return rects.length > 0 && rects[0].height > 0 ? rects[0] : null;
  };
  const lineOf = (node) => parseFloat(getComputedStyle(node.parentElement).lineHeight);
  // The first character of the body whose line reaches below the view's top.
  const firstBelow = () => {
    const walker = document.createTreeWalker(document.querySelector(arguments[0]), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      range.selectNodeContents(node);
      const whole = range.getBoundingClientRect();
      if (whole.height === 0 || whole.bottom <= top) continue;
      for (let offset = 0; offset < node.length; offset++) {
        const b = box(node, offset);
        if (b && b.bottom > top) return { node, offset, box: b };
      }
    }
    return null;
  };
  const probes = (window.__placeProbes ??= []);
  const held = arguments[1];
  const at = firstBelow();
  const now = at ? at.node.data.slice(at.offset, at.offset + 24) : null;
  if (held) {
    const probe = probes[held.id];
    // A chunk drawn anew (its code highlighted late, say) or a document drawn anew holds new text
    // nodes: the place is then found by the held line's mark, which names one place, else by the
    // held line itself or its first word, where it stands nearest the view's top.
    if (!probe.node.isConnected) {
      const nearestOf = (needle) => {
        const walker = document.createTreeWalker(document.querySelector(arguments[0]), NodeFilter.SHOW_TEXT);
        let nearest = null;
        for (let node = walker.nextNode(); node && needle; node = walker.nextNode()) {
          const at = node.data.indexOf(needle);
          const b = at < 0 ? null : box(node, at);
          if (b && (!nearest || Math.abs(b.top - top) < Math.abs(nearest.b.top - top))) nearest = { node, at, b, needle };
        }
        return nearest;
      };
      const mark = held.text.match(/\\[§\\d+\\]/)?.[0];
      const found = mark ? nearestOf(mark) : (nearestOf(held.text) ?? nearestOf(held.text.trim().split(/\\s+/)[0]));
      if (found) Object.assign(probe, { node: found.node, first: found.at, last: found.at + found.needle.length - 1 });
    }
    const first = probe.node.isConnected ? box(probe.node, probe.first) : null;
    const last = probe.node.isConnected ? box(probe.node, probe.last) : null;
    if (!first || !last) return { drift: null, now };
    const drift = probe.into < 0 ? first.top + probe.into - top : top < first.top ? first.top - top : top > last.bottom ? last.bottom - top : 0;
    return { drift, line: lineOf(probe.node), now };
  }
  if (!at) return null;
  let last = at.offset;
  for (let offset = at.offset + 1; offset < at.node.length; offset++) {
    const b = box(at.node, offset);
    if (!b) continue;
    if (b.top >= at.box.bottom - 1) break;
    last = offset;
  }
  probes.push({ node: at.node, first: at.offset, last, into: top - at.box.top });
  return { id: probes.length - 1, text: at.node.data.slice(at.offset, last + 1), line: lineOf(at.node) };`;

/** Resolves after two frames. */
const frames = (session) =>
  session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');

/** Waits until the sheet stands still: the same scroll and the same first chunk over two frames. */
async function settled(session) {
  let before = null;
  for (let i = 0; i < 60; i++) {
    await frames(session);
    await sleep(50);
    const now = await session.execute(
      "const s = document.querySelector('main.content-sheet'); const c = document.querySelector('[data-chunk]'); return [s.scrollTop, s.scrollHeight, s.clientWidth, c ? c.dataset.chunk + ':' + c.getBoundingClientRect().top : ''].join(' ');",
    );
    if (now === before) return;
    before = now;
  }
}

async function windowId() {
  const found = await xdotool(display.display, 'search', '--onlyvisible', '--name', '^Doroze$');
  return found.trim().split('\n')[0];
}

/** Resizes the program's window from outside, as a window manager does. */
async function resizeWindow(session, width, height) {
  await xdotool(display.display, 'windowsize', await windowId(), String(width), String(height));
  await session.waitFor(`return innerWidth === ${width} && innerHeight === ${height};`, `a ${width}x${height} window`);
  await sleep(400); // a sidebar that no longer fits gives way in a transition
  await settled(session);
}

/** Makes the text eight steps larger with Ctrl+=, a press at a time, from 18 px to 26 px. */
async function largerText(session) {
  for (let i = 0; i < 8; i++) {
    await session.pressKeys('=', { ctrl: true });
    await sleep(120);
  }
  await session.waitFor("return document.documentElement.style.getPropertyValue('--font-size') === '26px';", 'the text eight steps larger');
}

/** A program of its own at 1200x800, with the settings each test starts from. */
async function startProgram() {
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
  return startSizedProgram(driver);
}

/**
 * Opens `name` from the folder and brings the sheet to `fraction` of its height, then a little
 * further by hand: into the middle of the next `inside` block of several lines, or else 37 px.
 */
async function openAt(session, name, selector, fraction, inside = null) {
  await session.openDocument(path.join(docs, name), selector);
  await scrollAt(session, fraction, inside);
}

/** Brings the sheet to `fraction` of its height and then into the next `inside` block, as `openAt` does. */
async function scrollAt(session, fraction, inside) {
  await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = arguments[0] * (s.scrollHeight - s.clientHeight);", fraction);
  await settled(session);
  await session.execute(
    `const s = document.querySelector('main.content-sheet');
     const top = s.getBoundingClientRect().top + s.clientTop;
     const block = arguments[0] && [...document.querySelectorAll(arguments[0])].find((e) => {
       const r = e.getBoundingClientRect();
       return r.top > top && r.height > 4 * parseFloat(getComputedStyle(e).lineHeight);
     });
     if (block) { const r = block.getBoundingClientRect(); s.scrollTop += r.top - top + 0.45 * r.height; } else s.scrollTop += 37;`,
    inside,
  );
  await settled(session);
}

/**
 * Makes a change and measures how far the place at the top moved: `drift` is where the view's top
 * is against where the place held before the change puts it, in pixels (null: the text that was
 * at the top is not even in the page any more), `now` the text at the top after it.
 */
async function driftOver(session, body, change) {
  const held = await session.execute(PLACE, body, null);
  assert.ok(held, 'text is at the top of the view');
  await change();
  await settled(session);
  const after = await session.execute(PLACE, body, held);
  return { held, ...after };
}

const describeDrift = (what, d) =>
  `${what}: ${JSON.stringify(d.held.text)} was at the top, now ${d.drift === null ? 'out of the page' : `${d.drift.toFixed(1)} px away`} (${JSON.stringify(d.now)} at the top; a line is ${(d.line ?? d.held.line).toFixed(1)} px)`;

function assertHeld(what, d) {
  console.log(`# ${describeDrift(what, d)}`);
  assert.ok(d.drift !== null && Math.abs(d.drift) <= d.line, describeDrift(what, d));
}

const SIZES = [
  [480, 420],
  [1280, 1024],
  [1000, 650],
];

describe('the place at the top of the view', () => {
  const markdown = [
    { name: 'changelog.md', what: 'an 800 KB Markdown changelog, drawn a part at a time', selector: '.markdown-content .md-chunk' },
    { name: 'release-notes.md', what: 'a 120 KB one, drawn whole', selector: '.markdown-content h2' },
  ];
  for (const m of markdown) {
    test(`${m.what}, read at 40%, keeps its place through the text size, the font and the window size`, async () => {
      const session = await startProgram();
      try {
        const body = '.markdown-content';
        await openAt(session, m.name, m.selector, 0.4, '.markdown-content p');
        const label = path.basename(m.name, '.md');
        await session.screenshot(`place-${label}-1-at-40`);
        const first = await session.execute(PLACE, body, null);

        const larger = await driftOver(session, body, () => largerText(session));
        await session.screenshot(`place-${label}-2-larger-text`);
        assertHeld(`${m.name} after Ctrl+= eight times`, larger);

        const font = await driftOver(session, body, async () => {
          await session.execute("document.querySelector('.bottom-bar button[title=\"Switch theme\"]').focus(); return true;");
          await session.pressKeys('\uE007'); // Enter
          await session.waitFor("return document.querySelector('.quick-selector .font-card[data-font=\"sans\"]');", 'the quick selector');
          await session.click(await session.find('.quick-selector .font-card[data-font="sans"]'));
          await session.waitFor("return document.documentElement.style.getPropertyValue('--active-font') === 'var(--font-sans)';", 'the sans font');
          await session.pressKeys('\uE00C'); // Escape
          await session.waitFor("return !document.querySelector('.quick-selector');", 'the quick selector closed');
        });
        await session.screenshot(`place-${label}-3-sans`);
        assertHeld(`${m.name} in the sans font`, font);

        for (const [width, height] of SIZES) {
          const resized = await driftOver(session, body, () => resizeWindow(session, width, height));
          await session.screenshot(`place-${label}-4-window-${width}x${height}`);
          assertHeld(`${m.name} in the window at ${width}x${height}`, resized);
        }
        // All the changes together moved the text at the top by no more than a line.
        const whole = await session.execute(PLACE, body, first);
        assertHeld(`${m.name} after all the changes`, { held: first, ...whole });
      } finally {
        await session.end().catch(() => {});
      }
    });
  }

  const viewers = [
    { name: 'notes.txt', selector: '.plaintext-viewer pre', body: '.plaintext-viewer .text-body', larger: true },
    { name: 'script.fountain', selector: '.fountain-viewer .script-chunk', body: '.fountain-viewer .script', larger: true },
    { name: 'module.py', selector: '.code-viewer .code-chunk', body: '.code-viewer .code-body' },
    { name: 'table.csv', selector: '.csv-viewer tbody tr', body: '.csv-viewer .rows' },
  ];
  for (const v of viewers) {
    test(`${v.name} keeps its place through the window size${v.larger ? ' and the text size' : ''}`, async () => {
      const session = await startProgram();
      try {
        await openAt(session, v.name, v.selector, 0.4);
        const first = await session.execute(PLACE, v.body, null);
        const label = path.extname(v.name).slice(1);
        await session.screenshot(`place-${label}-1-at-40`);
        for (const [width, height] of SIZES) {
          const resized = await driftOver(session, v.body, () => resizeWindow(session, width, height));
          await session.screenshot(`place-${label}-2-window-${width}x${height}`);
          assertHeld(`${v.name} in the window at ${width}x${height}`, resized);
        }
        if (v.larger) {
          const larger = await driftOver(session, v.body, () => largerText(session));
          await session.screenshot(`place-${label}-3-larger-text`);
          assertHeld(`${v.name} after Ctrl+= eight times`, larger);
        }
        const whole = await session.execute(PLACE, v.body, first);
        assertHeld(`${v.name} after all the changes`, { held: first, ...whole });
      } finally {
        await session.end().catch(() => {});
      }
    });
  }
});

/**
 * Makes a change to the open document on disk and measures, once it is drawn anew, how far the
 * place at the top moved (as `driftOver` does).
 */
async function driftOverReload(session, body, change) {
  const scrollTop = () => session.execute("return document.querySelector('main.content-sheet').scrollTop;");
  const held = await session.execute(PLACE, body, null);
  assert.ok(held, 'text is at the top of the view');
  const from = await scrollTop();
  await change(held);
  await session.waitFor('return !window.__placeProbes[arguments[0]].node.isConnected;', 'the document drawn anew', 30_000, held.id);
  await settled(session);
  const after = await session.execute(PLACE, body, held);
  return { held, ...after, scrolled: [from, await scrollTop()] };
}

describe('the place at the top of the view after a change on disk, under headings that repeat', () => {
  const realChangelog = path.join(import.meta.dirname, '..', 'node_modules', 'acorn', 'CHANGELOG.md');
  const documents = [
    { name: 'releases.md', what: 'a changelog of 160 releases, each with its "Bug fixes", drawn whole', marked: true },
    { name: 'releases-long.md', what: 'a longer one, drawn a part at a time', marked: true, windowed: true },
    { name: 'acorn-changelog.md', what: 'a real changelog with 83 "Bug fixes"', source: realChangelog },
    // Drawn whole until a long paragraph added at the top makes it one drawn a part at a time.
    { name: 'releases-growing.md', what: 'a changelog that grows past the size drawn whole', marked: true, only: ['long-top'], grows: true },
  ];
  const changes = [
    { label: 'newline', what: 'a newline appended', run: (file) => appendFile(file, '\n') },
    {
      label: 'word',
      what: 'a word edited in the line at the top',
      marked: true,
      run: async (file, held) => {
        const mark = held.text.match(/\[§\d+\]/)?.[0];
        assert.ok(mark, `the line at the top has its mark: ${JSON.stringify(held.text)}`);
        const text = await readFile(file, 'utf8');
        assert.ok(text.includes(`${mark} `), `${mark} in the file`);
        await writeFile(file, text.replace(`${mark} `, `${mark} edited `));
      },
    },
    {
      label: 'top',
      what: 'a paragraph added at the top',
      run: async (file) => {
        const text = await readFile(file, 'utf8');
        const at = text.indexOf('\n\n') + 2;
        await writeFile(file, `${text.slice(0, at)}A paragraph added at the top: ${words(3, 70)}.\n\n${text.slice(at)}`);
      },
    },
    {
      label: 'long-top',
      what: 'a long paragraph added at the top',
      only: true,
      run: async (file) => {
        const text = await readFile(file, 'utf8');
        const at = text.indexOf('\n\n') + 2;
        await writeFile(file, `${text.slice(0, at)}A long paragraph added at the top: ${words(5, 12_000)}.\n\n${text.slice(at)}`);
      },
    },
  ];
  for (const d of documents) {
    test(`${d.what} keeps its place through ${changes.map((c) => c.what).join(', ')}`, async (t) => {
      const file = path.join(docs, d.name);
      if (d.source) {
        const present = await access(d.source).then(() => true, () => false);
        if (!present) return t.skip(`${d.source} is not installed`);
        await copyFile(d.source, file);
      }
      const session = await startProgram();
      try {
        const body = '.markdown-content';
        const label = path.basename(d.name, '.md');
        await session.openDocument(file, d.windowed ? '.markdown-content .md-chunk' : '.markdown-content h3');
        assert.equal(await session.execute("return document.querySelector('.markdown-content .md-chunk') !== null;"), Boolean(d.windowed), 'drawn as meant');
        const drifts = [];
        for (const change of changes) {
          if ((change.marked && !d.marked) || (d.only ? !d.only.includes(change.label) : change.only)) continue;
          // Each change starts from the middle, whatever the one before did.
          await scrollAt(session, 0.5, '.markdown-content ul');
          await session.screenshot(`place-${label}-reload-${change.label}-before`);
          const drift = await driftOverReload(session, body, (held) => change.run(file, held));
          await session.screenshot(`place-${label}-reload-${change.label}-after`);
          console.log(`# ${describeDrift(`${d.name} after ${change.what}`, drift)}; the sheet's scrollTop ${drift.scrolled.map(Math.round).join(' -> ')}`);
          drifts.push([change.what, drift]);
        }
        if (d.grows) assert.equal(await session.execute("return document.querySelector('.markdown-content .md-chunk') !== null;"), true, 'drawn a part at a time once it grew');
        for (const [what, drift] of drifts) assertHeld(`${d.name} after ${what}`, drift);
      } finally {
        await session.end().catch(() => {});
      }
    });
  }
});
