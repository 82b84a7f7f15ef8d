// Wide and long documents in the real window: a CSV of 21 rows by 10,000 and by 100,000 columns,
// a screenplay with one 2 MB scene, scripts of 10 MB and 50 MB, a JSON object of a million keys
// and an INI file of a million sections. Each opens and is scrolled to its end (the CSV sideways
// too) while the page keeps answering: a timer every 5 ms in the page, whose longest gap is the
// longest the page could not answer anything (the scripts run through the driver are timed too,
// and printed: a busy machine slows them as well). The page holds
// a small part of each, and its process stays under 1.5 GB. Then a CSV cut at the rows' cap says
// so, and says that its sort orders those rows.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { csvRows, manyKeysJson, manySectionsIni, oneLongElement, oneLongScene, longScript, onboardedConfig, wideCsv, writeDocuments } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver, startSizedProgram, webProcessMemory } from './driver.mjs';

const MB = 1024 * 1024;
const GB = 1024 * MB;
const STALL_BOUND_MS = 5000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let display;
let home;
let driver;
let docs;

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await writeDocuments(docs);
  await writeFile(path.join(docs, 'wide-10k.csv'), wideCsv(21, 10_000));
  await writeFile(path.join(docs, 'wide-100k.csv'), wideCsv(21, 100_000));
  await writeFile(path.join(docs, 'scene-2m.fountain'), oneLongScene(2 * MB));
  await writeFile(path.join(docs, 'line-2m.fountain'), oneLongElement(2 * MB));
  await writeFile(path.join(docs, 'script-10m.fountain'), longScript(10 * MB));
  await writeFile(path.join(docs, 'script-50m.fountain'), longScript(50 * MB));
  await writeFile(path.join(docs, 'keys-1m.json'), manyKeysJson(1_000_000));
  await writeFile(path.join(docs, 'sections-1m.ini'), manySectionsIni(1_000_000));
  await writeFile(path.join(docs, 'rows-6000.csv'), csvRows(6000));
  for (const rows of [4000, 4999, 5000, 5001]) await writeFile(path.join(docs, `rows-${rows}.csv`), csvRows(rows));
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
  driver = await startDriver(display.display, home);
});

after(async () => {
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

const startProgram = () => startSizedProgram(driver);

/**
 * Watches the page from now on: a timer every 5 ms whose longest gap is the longest the page
 * could not answer, and every script the test runs through the driver timed as well.
 */
class Probe {
  constructor(session) {
    this.session = session;
    this.slowest = 0;
  }

  async start() {
    await this.session.execute(
      `clearInterval(window.__probe?.timer);
       const probe = { last: performance.now(), longest: 0 };
       probe.timer = setInterval(() => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; }, 5);
       window.__probe = probe;
       return true;`,
    );
  }

  async run(script, ...args) {
    const asked = Date.now();
    const value = await this.session.execute(script, ...args);
    this.slowest = Math.max(this.slowest, Date.now() - asked);
    return value;
  }

  /** Polls `script` through the driver until it is true, for at most `ms`. */
  async until(script, what, ms, ...args) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await this.run(script, ...args)) return;
      await sleep(25);
    }
    throw new Error(`${what} not within ${ms / 1000} s`);
  }

  /** The longest gap of the page's timer so far. */
  blocked() {
    return this.run('return Math.round(Math.max(window.__probe.longest, performance.now() - window.__probe.last));');
  }

  async stop() {
    const blocked = await this.blocked();
    await this.session.execute('clearInterval(window.__probe.timer); return true;');
    return blocked;
  }
}

/** Resolves after two frames: a scroll set by script has had its event, and the window has followed it. */
const frames = (session) =>
  session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');

const ELEMENTS_IN_PAGE = 'return document.getElementsByTagName("*").length;';
const SHEET = "document.querySelector('main.content-sheet')";

/** Scrolls `scroller` (a script giving the element) down or sideways to its end, in steps, until `last` finds the end drawn. */
async function scrollToEnd(probe, scroller, last, what, { sideways = false } = {}) {
  const [position, size, client] = sideways ? ['scrollLeft', 'scrollWidth', 'clientWidth'] : ['scrollTop', 'scrollHeight', 'clientHeight'];
  // A few steps through the middle first, as a reader dragging the bar would, then the end.
  for (const share of [0.25, 0.5, 0.75]) {
    await probe.run(`const s = ${scroller}; s.${position} = ${share} * (s.${size} - s.${client}); return true;`);
    await frames(probe.session);
  }
  // At the end the place no longer moves (within a few pixels of the size less the view: sticky
  // parts round it) and the document's end is drawn.
  let before = -1;
  for (let i = 0; i < 100; i++) {
    await probe.run(`const s = ${scroller}; s.${position} = s.${size}; return true;`);
    await frames(probe.session);
    const [place, atEnd] = await probe.run(`const s = ${scroller}; return [s.${position}, s.${position} >= s.${size} - s.${client} - 4 && (() => { ${last} })()];`);
    if (atEnd && place === before) return;
    before = place;
  }
  const state = await probe.run(`const s = ${scroller}; return [s.${position}, s.${size}, s.${client}, (() => { ${last} })()].join(' ');`);
  throw new Error(`scrolling never reached ${what} (place, size, view, end found: ${state})`);
}

const cases = [
  {
    name: 'wide-10k.csv',
    shown: ".csv-viewer tbody td",
    first: "return document.querySelector('.csv-viewer tbody td')?.textContent === 'r1' && document.querySelector('.csv-viewer th')?.textContent.trim() === 'h0';",
    end: "return [...document.querySelectorAll('.csv-viewer tbody tr')].some((r) => r.textContent.startsWith('r20'));",
    sideways: "return [...document.querySelectorAll('.csv-viewer th')].some((h) => h.textContent.trim() === 'h9999') && [...document.querySelectorAll('.csv-viewer tbody td')].some((c) => c.textContent === 'v68388.9');",
  },
  {
    name: 'wide-100k.csv',
    shown: '.csv-viewer tbody td',
    first: "return document.querySelector('.csv-viewer tbody td')?.textContent === 'r1';",
    end: "return [...document.querySelectorAll('.csv-viewer tbody tr')].some((r) => r.textContent.startsWith('r20'));",
    sideways: "return [...document.querySelectorAll('.csv-viewer th')].some((h) => h.textContent.trim() === 'h99999');",
  },
  {
    name: 'scene-2m.fountain',
    shown: '.fountain-viewer .scene-heading',
    first: "return document.querySelector('.fountain-viewer .scene-heading')?.textContent === 'INT. WAREHOUSE - NIGHT';",
    end: "return [...document.querySelectorAll('.fountain-viewer .action')].some((p) => p.textContent === 'The last line of the script.');",
  },
  {
    // One element of 2 MB: drawn in pieces, none much more than a screen.
    name: 'line-2m.fountain',
    shown: '.fountain-viewer .action',
    first: "return document.querySelector('.fountain-viewer .action')?.textContent.startsWith('word0 word1 ');",
    end: "return [...document.querySelectorAll('.fountain-viewer .action')].some((p) => p.textContent.endsWith('the end of the long line.')) && [...document.querySelectorAll('.fountain-viewer .action')].some((p) => p.textContent === 'The last line of the script.');",
    longest: "return Math.max(...[...document.querySelectorAll('.fountain-viewer .action')].map((p) => p.textContent.length));",
  },
  {
    name: 'script-10m.fountain',
    shown: '.fountain-viewer .scene-heading',
    first: "return document.querySelector('.fountain-viewer .scene-heading')?.textContent === 'INT. ROOM 0 - DAY';",
    end: "return [...document.querySelectorAll('.fountain-viewer .action')].some((p) => p.textContent === 'The last line of the script.');",
  },
  {
    name: 'script-50m.fountain',
    shown: '.fountain-viewer .scene-heading',
    first: "return document.querySelector('.fountain-viewer .scene-heading')?.textContent === 'INT. ROOM 0 - DAY';",
    end: "return [...document.querySelectorAll('.fountain-viewer .action')].some((p) => p.textContent === 'The last line of the script.');",
  },
  {
    name: 'keys-1m.json',
    shown: '.json-viewer .row',
    first: "return document.querySelector('.json-viewer .row')?.textContent === '▾ {1000000 keys';",
    end: "const rows = [...document.querySelectorAll('.json-viewer .row')]; return rows.some((r) => r.textContent === 'key_999999: 999999') && rows.at(-1)?.textContent === '}';",
  },
  {
    name: 'sections-1m.ini',
    shown: '.ini-viewer .section-header',
    first: "return document.querySelector('.ini-viewer .section-header .name')?.textContent === '[s0]';",
    end: "return [...document.querySelectorAll('.ini-viewer .entry .key')].some((k) => k.textContent === 'last_key');",
  },
];

describe('wide and long documents open and scroll while the page answers, and stay small', () => {
  for (const c of cases) {
    test(c.name, async () => {
      const session = await startProgram();
      const probe = new Probe(session);
      try {
        await probe.start();
        const file = path.join(docs, c.name);
        const start = Date.now();
        await probe.run(`delete ${SHEET}.dataset.restoredFor; window.__dorozeTest.openDocument(arguments[0]); return true;`, file);
        await probe.until(`return ${SHEET}.dataset.restoredFor === arguments[0] && (() => { ${c.first} })();`, `${c.name} shown`, 120_000, file);
        const openMs = Date.now() - start;
        const inPage = await probe.run(ELEMENTS_IN_PAGE);
        await session.screenshot(`wide-${c.name.replaceAll('.', '-')}-top`);
        await scrollToEnd(probe, SHEET, c.end, `the end of ${c.name}`);
        await session.screenshot(`wide-${c.name.replaceAll('.', '-')}-end`);
        let inPageSideways = 0;
        if (c.sideways) {
          await scrollToEnd(probe, "document.querySelector('.csv-viewer .table-area')", c.sideways, `the last column of ${c.name}`, { sideways: true });
          inPageSideways = await probe.run(ELEMENTS_IN_PAGE);
          await session.screenshot(`wide-${c.name.replaceAll('.', '-')}-right`);
        }
        const inPageAtEnd = await probe.run(ELEMENTS_IN_PAGE);
        if (c.longest) assert.ok((await probe.run(c.longest)) <= 2000, 'no piece of the long element is much more than a screen');
        const blocked = await probe.stop();
        const memory = await webProcessMemory(driver);
        console.log(
          `# ${c.name}: shown in ${openMs} ms; the page held up at most ${blocked} ms, the slowest script through the driver ${probe.slowest} ms; ` +
            `${inPage} elements in the page at the top, ${inPageAtEnd} at the end${c.sideways ? ` (${inPageSideways} at the right)` : ''}; ` +
            `web process peak ${memory ? (memory.peakKb / 1024).toFixed(0) : '?'} MB`,
        );
        // The goal (answering within a second) is the bench's to measure (bench/wide_documents.mjs);
        // here the bound catches a page that freezes, as it did for tens of seconds, and leaves
        // room for a busy machine.
        assert.ok(blocked < STALL_BOUND_MS, `the page went ${blocked} ms without answering`);
        for (const count of [inPage, inPageAtEnd, inPageSideways]) assert.ok(count < 10_000, `only a part is in the page: ${count} elements`);
        assert.ok(memory, 'the web process was found');
        const bound = c.memoryBound ?? 1.5 * GB;
        assert.ok(memory.peakKb * 1024 < bound, `the web process stayed under ${(bound / GB).toFixed(1)} GB: ${memory.peakKb} kB`);
      } finally {
        await session.end().catch(() => {});
      }
    });
  }
});

describe('a CSV cut at the rows\' cap says so', () => {
  let session;
  before(async () => {
    session = await startProgram();
  });
  after(async () => {
    await session?.end().catch(() => {});
  });

  const footer = () => session.execute("return document.querySelector('.sheet-footer')?.textContent.replace(/\\s+/g, ' ').trim() ?? '';");
  const note = () => session.execute("return document.querySelector('.csv-viewer .table-note')?.textContent.replace(/\\s+/g, ' ').trim() ?? null;");

  test('beside the row count, above the table, and for its sort', async () => {
    await session.openDocument(path.join(docs, 'rows-6000.csv'), '.csv-viewer tbody td');
    await session.waitFor("return document.querySelector('.sheet-footer')?.textContent.includes('cols');", 'the footer');
    // Counts are written in the page's locale.
    const [cap, held] = await session.execute('return [(5000).toLocaleString(), (6000).toLocaleString()];');
    assert.match(await footer(), new RegExp(`first ${cap} of ${held} rows · 6 cols`));
    assert.equal(await note(), `The first ${cap} rows of the file are shown (it holds ${held}).`);
    await session.screenshot('csv-cap-note');
    await session.click(await session.findByText('th', 'amount'));
    await session.waitFor("return document.querySelector('.csv-viewer th.sorted')?.textContent.includes('↑');", 'sorted by amount');
    assert.equal(await note(), `The first ${cap} rows of the file are shown (it holds ${held}); sorting by amount (ascending) orders these rows only.`);
    await session.screenshot('csv-cap-note-sorted');
  });

  // Only a file that holds more rows than the cap has any left out.
  for (const [rows, cut] of [
    [4999, false],
    [5000, false],
    [5001, true],
  ]) {
    test(`a table of ${rows} rows ${cut ? 'says how many the file holds' : 'says nothing of the cap'}`, async () => {
      await session.openDocument(path.join(docs, `rows-${rows}.csv`), '.csv-viewer tbody td');
      const [cap, held] = await session.execute(`return [(5000).toLocaleString(), (${rows}).toLocaleString()];`);
      const counted = cut ? `first ${cap} of ${held} rows` : `${held} rows`;
      await session.waitFor(`return document.querySelector('.sheet-footer')?.textContent.includes('${counted} ·');`, `the footer of the table of ${rows} rows`);
      assert.match(await footer(), new RegExp(`${counted} · 6 cols`));
      assert.equal(await note(), cut ? `The first ${cap} rows of the file are shown (it holds ${held}).` : null);
      await session.screenshot(`csv-rows-${rows}`);
    });
  }
});
