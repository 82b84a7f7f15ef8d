// Long documents in the real window. Package locks of 100 KB, 2 MB and 20 MB, a 20 MB source and a 20 MB log each
// open while the page keeps answering, show their first rows, scroll to their end, and leave the
// web process a small multiple of the document (its peak is printed). Then the viewers that draw
// a part at a time (JSON, plain text, code, YAML, INI), light and dark, at their top and their
// end; code highlighted again when the theme's mode changes; and a screenplay's cast named by
// its characters.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { logLines, longPython, onboardedConfig, packageLock, writeDocuments } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver, startSizedProgram, webProcessMemory } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const MB = 1024 * 1024;

let display;
let home;
let driver;
let docs;

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await writeDocuments(docs);
  await writeFile(path.join(docs, 'lock-100k.json'), packageLock(100 * 1024));
  await writeFile(path.join(docs, 'lock-2m.json'), packageLock(2 * MB));
  await writeFile(path.join(docs, 'lock-20m.json'), packageLock(20 * MB));
  await writeFile(path.join(docs, 'service.log'), logLines(20 * MB));
  await writeFile(path.join(docs, 'huge.py'), longPython(Math.ceil((20 * MB) / 28)));
  await writeFile(path.join(docs, 'long.py'), longPython(6000));
  await writeFile(path.join(docs, 'long.yaml'), longYaml(4000));
  await writeFile(path.join(docs, 'long.ini'), longIni(400));
  await writeFile(path.join(docs, 'cast.fountain'), CAST);
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
  driver = await startDriver(display.display, home);
});

after(async () => {
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

/** A program of its own, in a 1200x800 window, with the welcome document shown. */
const startProgram = () => startSizedProgram(driver);

/**
 * Asks for the document and, until its viewer shows `selector` and the sheet says it is in place,
 * probes the page: from outside (a script run through the driver, which a busy machine slows as
 * well) and from inside (a timer every 5 ms: the longest the page went without running it is the
 * longest it could not answer anything). Resolves with both and the time it took to be shown.
 */
async function openProbing(session, name, selector) {
  const file = path.join(docs, name);
  // The document may be the one shown: only a new restore of its place counts.
  await session.execute(
    `delete document.querySelector('main.content-sheet').dataset.restoredFor;
     clearInterval(window.__probe?.timer);
     const probe = { last: performance.now(), longest: 0 };
     probe.timer = setInterval(() => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; }, 5);
     window.__probe = probe;
     window.__dorozeTest.openDocument(arguments[0]);
     return true;`,
    file,
  );
  const start = Date.now();
  let slowest = 0;
  for (;;) {
    const asked = Date.now();
    const shown = await session.execute(
      "return document.querySelector(arguments[0]) !== null && document.querySelector('main.content-sheet')?.dataset.restoredFor === arguments[1];",
      selector,
      file,
    );
    slowest = Math.max(slowest, Date.now() - asked);
    if (shown) {
      const openMs = Date.now() - start;
      const blocked = await session.execute('clearInterval(window.__probe.timer); return Math.round(window.__probe.longest);');
      return { slowest, blocked, openMs };
    }
    if (Date.now() - start > 120_000) throw new Error(`${name} was not shown within two minutes`);
    await sleep(25);
  }
}

/** Scrolls the sheet to its end until `last` (a script) finds the document's end in the page. */
async function scrollToEnd(session, last, what) {
  for (let i = 0; i < 100; i++) {
    await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = s.scrollHeight;");
    await frames(session);
    const atEnd = await session.execute(
      `const s = document.querySelector('main.content-sheet'); return s.scrollTop >= s.scrollHeight - s.clientHeight - 2 && (() => { ${last} })();`,
    );
    if (atEnd) return;
  }
  throw new Error(`scrolling never reached ${what}`);
}

/** Waits until the sheet's content stands still: the same place for the first chunk over two frames. */
async function settled(session) {
  let before = null;
  for (let i = 0; i < 50; i++) {
    await frames(session);
    const now = await session.execute(
      "const s = document.querySelector('main.content-sheet'); const c = document.querySelector('[data-chunk]'); return [s.scrollTop, s.scrollHeight, c ? c.dataset.chunk + ':' + c.getBoundingClientRect().top : ''].join(' ');",
    );
    if (now === before) return;
    before = now;
  }
}

/** Resolves after two frames: a scroll set by script has had its event, and the window has followed it. */
const frames = (session) =>
  session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');

const rowsInPage = (session, selector) => session.execute('return document.querySelectorAll(arguments[0]).length;', selector);

const LAST_JSON_ROW = `const rows = [...document.querySelectorAll('.json-viewer .row')];
  const last = rows[rows.length - 1];
  const sheet = document.querySelector('main.content-sheet').getBoundingClientRect();
  return !!last && last.textContent === '}' && last.style.paddingLeft === '0px' && last.getBoundingClientRect().bottom <= sheet.bottom;`;

describe('large documents open, answer, scroll to their end, and stay small', () => {
  const cases = [
    { name: 'lock-100k.json', bytes: 100 * 1024, selector: '.json-viewer .row', last: LAST_JSON_ROW },
    { name: 'lock-2m.json', bytes: 2 * MB, selector: '.json-viewer .row', last: LAST_JSON_ROW },
    { name: 'lock-20m.json', bytes: 20 * MB, selector: '.json-viewer .row', last: LAST_JSON_ROW },
    {
      name: 'huge.py',
      bytes: 20 * MB,
      selector: '.code-viewer .code-chunk',
      last: "return document.querySelector('.code-viewer .code-chunk:last-child')?.textContent.includes('# the end of the module');",
    },
    {
      name: 'service.log',
      bytes: 20 * MB,
      selector: '.plaintext-viewer pre',
      last: "return [...document.querySelectorAll('.plaintext-viewer pre')].some((p) => p.textContent.endsWith('the last line of the log\\n'));",
    },
  ];
  for (const c of cases) {
    test(`${c.name}: ${(c.bytes / MB).toFixed(1)} MB`, async () => {
      const session = await startProgram();
      try {
        const { slowest, blocked, openMs } = await openProbing(session, c.name, c.selector);
        const first = await session.execute('return document.querySelector(arguments[0]).textContent;', c.selector);
        assert.ok(first.length > 0, 'the first row has text');
        const drawn = await rowsInPage(session, c.selector);
        await session.screenshot(`large-${c.name.replace('.', '-')}-top`);
        await scrollToEnd(session, c.last, `the end of ${c.name}`);
        const drawnAtEnd = await rowsInPage(session, c.selector);
        await session.screenshot(`large-${c.name.replace('.', '-')}-end`);
        const memory = await webProcessMemory(driver);
        console.log(
          `# ${c.name}: shown in ${openMs} ms; the page held up at most ${blocked} ms, the slowest answer through the driver ${slowest} ms; ` +
            `${drawn} rows in the page at the top and ${drawnAtEnd} at the end; ` +
            `web process peak ${memory ? (memory.peakKb / 1024).toFixed(0) : '?'} MB, now ${memory ? (memory.rssKb / 1024).toFixed(0) : '?'} MB`,
        );
        assert.ok(blocked < 1000, `the page went ${blocked} ms without answering`);
        assert.ok(drawn < 1000 && drawnAtEnd < 1000, `only a part is in the page: ${drawn}, ${drawnAtEnd}`);
        assert.ok(memory, 'the web process was found');
        assert.ok(memory.peakKb < 2 * 1024 * 1024, `the web process stayed under 2 GB: ${memory.peakKb} kB`);
      } finally {
        await session.end().catch(() => {});
      }
    });
  }
});

describe('the viewers that draw a part at a time', () => {
  let session;
  before(async () => {
    session = await startProgram();
  });
  after(async () => {
    await session?.end().catch(() => {});
  });

  test('JSON: a long document shows its first rows while the rest arrives, then the whole takes their place', async () => {
    const file = path.join(docs, 'lock-20m.json');
    // Every frame from the request until the document is in place: what the sheet shows.
    const shown = await session.executeAsync(
      `const [file, done] = arguments;
       const sheet = document.querySelector('main.content-sheet');
       delete sheet.dataset.restoredFor;
       const seen = [];
       window.__dorozeTest.openDocument(file);
       const frame = () => {
         const rows = document.querySelectorAll('.json-viewer .row');
         seen.push({ rows: rows.length, root: rows[0]?.textContent ?? null, start: sheet.dataset.previewFor === file, status: document.querySelector('.sheet-footer .status, .status')?.textContent ?? '' });
         if (sheet.dataset.restoredFor === file || seen.length > 3000) done(seen);
         else requestAnimationFrame(frame);
       };
       requestAnimationFrame(frame);`,
      file,
    );
    const firstDrawn = shown.findIndex((f) => f.rows > 0);
    assert.ok(firstDrawn >= 0, 'rows were drawn');
    const start = shown[firstDrawn];
    assert.ok(start.start, 'the first rows drawn are the start of the document, before its whole answer');
    assert.equal(start.root, '▾ {', 'a container still open at the end of the start shows no count yet');
    assert.equal(start.status.trim(), '', 'no totals for the start');
    assert.ok(shown.slice(firstDrawn).every((f) => f.rows > 0), 'the rows never leave the sheet while the rest arrives');
    const whole = shown[shown.length - 1];
    // The whole is put at the place stored for the document (an earlier flow may have left it
    // at the end): its first row is read at the top.
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0; return true;");
    await frames(session);
    assert.match(await session.execute("return document.querySelector('.json-viewer .row').textContent;"), /^▾ \{\d+ keys$/);
    assert.match(whole.status, /^depth \d+ · \d+\.\d MB$/);
    await session.screenshot('large-json-whole-after-start');
  });

  test('JSON: opening and closing nodes and expand-all keep the row in place', async () => {
    await openProbing(session, 'lock-2m.json', '.json-viewer .summary');
    const rowTop = (css) =>
      session.execute(
        "const e = document.querySelector(arguments[0]); const s = document.querySelector('main.content-sheet'); return e ? e.getBoundingClientRect().top - s.getBoundingClientRect().top : null;",
        css,
      );
    // Well down the list of packages, a node closed and opened again stays where it was clicked.
    await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = s.scrollHeight / 2;");
    await settled(session);
    const target = await session.execute(
      "const s = document.querySelector('main.content-sheet').getBoundingClientRect(); const e = [...document.querySelectorAll('.json-viewer .summary')].find((r) => r.getBoundingClientRect().top > s.top + 200); e.id = 'picked'; return e.dataset.row;",
    );
    const before = await rowTop('#picked');
    await session.click(await session.find('#picked'));
    await session.waitFor(`return document.querySelector('.summary[data-row="${target}"]')?.getAttribute('aria-expanded') === 'false';`, 'the node closed');
    const closed = await rowTop(`.summary[data-row="${target}"]`);
    assert.ok(Math.abs(closed - before) < 2, `the node stood ${before}px down, then ${closed}px`);
    await session.click(await session.find(`.summary[data-row="${target}"]`));
    await session.waitFor(`return document.querySelector('.summary[data-row="${target}"]')?.getAttribute('aria-expanded') === 'true';`, 'the node open');
    assert.ok(Math.abs((await rowTop(`.summary[data-row="${target}"]`)) - before) < 2);

    // Collapse All, at the top, leaves the packages' map open (the root's child).
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    await settled(session);
    await session.click(await session.findByText('button', 'Collapse All'));
    await session.waitFor("return document.querySelector('.json-viewer .toolbar button').textContent === 'Expand All';", 'Expand All');
    const collapsed = await session.execute(
      "return [...document.querySelectorAll('.json-viewer .summary')].map((r) => [r.style.paddingLeft, r.getAttribute('aria-expanded')]);",
    );
    assert.ok(collapsed.every(([indent, open]) => (indent === '32px' ? open === 'false' : open === 'true')), JSON.stringify(collapsed.slice(0, 5)));
    assert.ok(await session.execute("return document.querySelectorAll('.json-viewer .row').length < 1000;"));
    await session.screenshot('large-json-collapsed');
    await session.click(await session.findByText('button', 'Expand All'));
    await session.waitFor("return [...document.querySelectorAll('.json-viewer .summary')].every((r) => r.getAttribute('aria-expanded') === 'true');", 'every node open');
  });

  const flows = [
    { name: 'lock-2m.json', selector: '.json-viewer .row', last: LAST_JSON_ROW },
    { name: 'service.log', selector: '.plaintext-viewer pre', last: "return document.querySelector('.plaintext-viewer pre:last-child')?.textContent.endsWith('the last line of the log\\n');" },
    { name: 'long.py', selector: '.code-viewer .code-chunk', last: "return document.querySelector('.code-viewer .code-chunk:last-child')?.textContent.includes('# the end of the module');" },
    { name: 'long.yaml', selector: '.yaml-viewer pre', last: "return document.querySelector('.yaml-viewer pre:last-child')?.textContent.includes('last_key: the end');" },
    { name: 'long.ini', selector: '.ini-viewer .entry', last: "return [...document.querySelectorAll('.ini-viewer .entry .key')].some((k) => k.textContent === 'last_key');" },
  ];
  for (const flow of flows) {
    test(`${flow.name}: light and dark, top and end`, async () => {
      for (const theme of ['daylight', 'midnight']) {
        await session.cycleThemeTo(theme);
        await openProbing(session, flow.name, flow.selector);
        await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
        await frames(session);
        await session.screenshot(`windowed-${flow.name.replace('.', '-')}-${theme}-top`);
        await scrollToEnd(session, flow.last, `the end of ${flow.name}`);
        await session.screenshot(`windowed-${flow.name.replace('.', '-')}-${theme}-end`);
        await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
      }
    });
  }

  test('a long document scrolled to its middle reopens at the same line', async () => {
    // The text of the first line whose bottom is below the top of the sheet's viewport.
    const topLine = (rows) =>
      session.execute(
        `const s = document.querySelector('main.content-sheet').getBoundingClientRect();
         if (arguments[0]) return [...document.querySelectorAll('.json-viewer .row')].find((r) => r.getBoundingClientRect().bottom > s.top + 1)?.textContent ?? null;
         const range = document.createRange();
         for (const pre of document.querySelectorAll('.plaintext-viewer pre')) {
           const text = pre.firstChild; if (!text) continue;
           const lines = text.data.split('\\n'); let at = 0;
           for (const line of lines) { range.setStart(text, at); range.setEnd(text, at + line.length); const box = range.getBoundingClientRect(); if (line && box.bottom > s.top + 1) return line; at += line.length + 1; }
         }
         return null;`,
        rows,
      );
    for (const [name, rows] of [['service.log', false], ['lock-2m.json', true]]) {
      await openProbing(session, name, rows ? '.json-viewer .row' : '.plaintext-viewer pre');
      await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = 0.5 * (s.scrollHeight - s.clientHeight);");
      await settled(session);
      const before = await topLine(rows);
      assert.ok(before, `a line at the top of ${name}`);
      await sleep(800); // the place is saved 500 ms after the last scroll
      await openProbing(session, 'notes.txt', '.plaintext-viewer pre');
      await openProbing(session, name, rows ? '.json-viewer .row' : '.plaintext-viewer pre');
      await settled(session);
      assert.equal(await topLine(rows), before, `${name} reopened at the same line`);
      await session.screenshot(`windowed-${name.replace('.', '-')}-reopened`);
    }
  });

  test('INI: a section folded stays under the pointer, with the others of its name', async () => {
    await openProbing(session, 'long.ini', '.ini-viewer .section-header');
    await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = s.scrollHeight / 2;");
    await settled(session);
    const picked = await session.execute(
      "const s = document.querySelector('main.content-sheet').getBoundingClientRect(); const b = [...document.querySelectorAll('.ini-viewer .section-header')].find((e) => e.getBoundingClientRect().top > s.top + 150 && e.querySelector('.name').textContent === '[shared]'); return { section: b.dataset.section, top: b.getBoundingClientRect().top };",
    );
    const header = `.section-header[data-section="${picked.section}"]`;
    await session.click(await session.find(header));
    await session.waitFor(`return document.querySelector('${header} .mark')?.textContent === '▸';`, 'the section folded');
    const top = await session.execute(`return document.querySelector('${header}').getBoundingClientRect().top;`);
    assert.ok(Math.abs(top - picked.top) < 2, `the header stood at ${picked.top}, then ${top}`);
    // The first section of that name, at the top of the file, folded with it.
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    await session.waitFor("return document.querySelector('.section-header[data-section=\"0\"] .mark')?.textContent === '▸';", 'the first section of that name folded');
    await session.screenshot('windowed-ini-folded');
  });

  test('code: a string running across chunks is coloured as a string once highlighted', async () => {
    await session.cycleThemeTo('midnight');
    await openProbing(session, 'long.py', '.code-viewer .code-chunk');
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    await frames(session);
    const colourOf = (text) =>
      session.execute(
        "const span = [...document.querySelectorAll('.code-viewer .line span')].find((s) => s.textContent.includes(arguments[0])); return span ? getComputedStyle(span).color : null;",
        text,
      );
    await session.waitFor("return document.querySelectorAll('.code-viewer .line').length >= 64;", 'the highlighted lines');
    const opening = await session.waitFor("return (() => { const s = [...document.querySelectorAll('.code-viewer .line span')].find((e) => e.textContent.includes('docstring line 1 ')); return s && getComputedStyle(s).color; })();", 'the docstring');
    // Line 90 of the string is in the second chunk (lines 65 to 128), below the first screen.
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 1400;");
    await frames(session);
    await session.waitFor(`return (() => { const s = [...document.querySelectorAll('.code-viewer .line span')].find((e) => e.textContent.includes('docstring line 90 ')); return s && getComputedStyle(s).color === ${JSON.stringify(opening)}; })();`, 'line 90 coloured as the string');
    // Far down, a line is highlighted (from a clean state at first, then from the true one).
    await scrollToEnd(session, "return document.querySelector('.code-viewer .code-chunk:last-child .line') !== null;", 'the highlighted end');
    assert.notEqual(await colourOf('function_'), null);
  });

  test('code is highlighted again when the theme turns from light to dark and back', async () => {
    // Every token's colour against the sheet, as a contrast ratio.
    const contrast = `
      const luminance = (rgb) => { const [r, g, b] = rgb.match(/[\\d.]+/g).slice(0, 3).map(Number).map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
      const back = luminance(getComputedStyle(document.querySelector('main.content-sheet')).backgroundColor);
      const spans = [...document.querySelectorAll('.code-viewer .line span')].filter((s) => s.textContent.trim() !== '');
      if (spans.length === 0) return null;
      const ratios = spans.map((s) => { const l = luminance(getComputedStyle(s).color); return (Math.max(l, back) + 0.05) / (Math.min(l, back) + 0.05); });
      return Math.min(...ratios);`;
    await session.cycleThemeTo('daylight');
    await openProbing(session, 'tool.py', '.code-viewer .code-chunk');
    for (const [step, theme] of [['light', 'daylight'], ['dark', 'midnight'], ['light-again', 'daylight']]) {
      await session.cycleThemeTo(theme);
      const lowest = await session.waitFor(`return (() => { const r = (() => { ${contrast} })(); return r !== null && r >= 3 ? r : false; })();`, `code readable in ${theme}`, 10_000).catch(async (e) => {
        throw new Error(`${e.message}; lowest contrast ${await session.execute(contrast)}`);
      });
      console.log(`# tool.py in ${theme}: lowest token contrast ${Number(lowest).toFixed(2)}`);
      await session.screenshot(`code-theme-${step}`);
    }
  });

  test('a screenplay lists its cast by name: extensions and the dual-dialogue mark are not part of it', async () => {
    await openProbing(session, 'cast.fountain', '.fountain-viewer .character');
    await session.waitFor("return document.querySelector('.context-item[data-item-id=\"_characters_header\"]') !== null;", 'the characters in the sidebar');
    const cast = await session.execute(
      "return [...document.querySelectorAll('.context-item')].filter((e) => e.dataset.itemId.startsWith('char-')).map((e) => [e.querySelector('.item-label').textContent, e.querySelector('.item-badge')?.textContent]);",
    );
    assert.deepEqual(cast, [
      ['BARISTA', '3'],
      ['STEEL', '2'],
      ['BRICK', '1'],
    ]);
    assert.deepEqual(await session.execute("return [...document.querySelectorAll('.fountain-viewer .character')].map((e) => e.textContent);"), [
      'BARISTA',
      "BARISTA (CONT'D)",
      'STEEL',
      'BRICK',
      'BARISTA (V.O.)',
      'STEEL (O.S.)',
    ]);
    await session.screenshot('fountain-cast');
  });
});

function longYaml(entries) {
  const out = ['# A long configuration', 'services:'];
  for (let i = 0; i < entries; i++) out.push(`  service_${i}:`, `    image: "registry.example/app-${i}:1.${i % 10}"`, `    replicas: ${i % 5}`);
  out.push('last_key: the end');
  return out.join('\n') + '\n';
}

function longIni(sections) {
  const out = ['name = long', ''];
  for (let s = 0; s < sections; s++) {
    out.push(s % 2 === 0 ? '[shared]' : `[section_${s}]`);
    for (let e = 0; e < 6; e++) out.push(`key_${s}_${e} = value ${e} ; note ${e}`);
    out.push('');
  }
  out.push('[end]', 'last_key = the end');
  return out.join('\n') + '\n';
}

const CAST = `Title: Cast
Author: Ann Reader

INT. CAFE - DAY

BARISTA
Next!

BARISTA (CONT'D)
I said next.

STEEL ^
Two coffees.

BRICK
Make it three.

BARISTA (V.O.)
Coming up.

STEEL (O.S.)
Thanks.
`;
