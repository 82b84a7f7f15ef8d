// The document viewers in the real window with real files: every format drawn, the view state
// kept in each document's sidecar, and hostile Markdown that must neither run nor send anything.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { csvRows, documents, longMarkdown, onboardedConfig, writeDocuments } from '../testdata/documents.mjs';
import { makeHome, readSidecar as readSidecarOf, startDisplay, startDriver, waitForSidecar as waitForSidecarOf } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let display;
let home;
let driver;
let session;
let docs;
let trap; // a loopback server that counts every request a hostile document manages to send
const trapped = [];

const readSidecar = (name) => readSidecarOf(path.join(docs, name));
const waitForSidecar = (name, check, what) => waitForSidecarOf(path.join(docs, name), check, what);

/** Opens a document of the folder the way the library does, and waits for its viewer. */
async function open(name, selector) {
  await session.openDocument(path.join(docs, name), selector);
}

const sheetFraction = () =>
  session.execute("const s = document.querySelector('main.content-sheet'); return s.scrollTop / Math.max(1, s.scrollHeight - s.clientHeight);");

const restoredTo = (fraction) =>
  `const s = document.querySelector('main.content-sheet'); return Math.abs(s.scrollTop / Math.max(1, s.scrollHeight - s.clientHeight) - ${fraction}) < 0.01;`;

async function scrollSheetTo(fraction) {
  await session.execute(
    "const s = document.querySelector('main.content-sheet'); s.scrollTop = arguments[0] * (s.scrollHeight - s.clientHeight);",
    fraction,
  );
  // The header follows the sheet's scroll at the next scroll event, and the sheet's top edge
  // moves with it (by up to 60 px): until it has, a click aimed at an element of the sheet
  // lands where the element was, not where it is about to be.
  await session.waitFor(
    "const s = document.querySelector('main.content-sheet'); return Math.abs(s.getBoundingClientRect().top - (Math.max(50, 110 - s.scrollTop) - 12)) < 1;",
    'the sheet to follow its scroll',
  );
}

before(async () => {
  trap = createServer((request, response) => {
    trapped.push(request.url);
    response.end('');
  });
  await new Promise((resolve) => trap.listen(0, '127.0.0.1', resolve));
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await writeDocuments(docs);
  await writeHostile();
  await writeLarge();
  await writeSections();
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs)));
  driver = await startDriver(display.display, home);
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
  await session.executeAsync(
    "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 1200, height: 800 } }).then(done, done);",
  );
  await session.waitFor('return innerWidth === 1200 && innerHeight === 800;', 'a 1200x800 window');
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await display?.stop();
  trap?.close();
});

// About 5 MB: a link and a footnote at the top lead to its very end. It is written before the
// program starts: the watcher's events of a file written later can reach the page after the test
// opened it, and reload it under the test's scrolls.
const SECTIONS = 4300;
const writeLarge = () =>
  writeFile(
    path.join(docs, 'large.md'),
    longMarkdown(SECTIONS).replace(
      '# The Long Read\n',
      '# The Long Read\n\nJump to [the final words](#the-final-words), or read the note.[^far]\n',
    ) + '\n\n## The Final Words\n\nThat was all.\n\n[^far]: A note kept at the very end.\n',
  );

// Long enough for the right sidebar to draw only its rows near the list's viewport.
const writeSections = () => writeFile(path.join(docs, 'sections.md'), longMarkdown(300).replace('# The Long Read', '# Three Hundred Sections'));

async function writeHostile() {
  const base = `http://127.0.0.1:${trap.address().port}`;
  const hostile = `# Hostile

<img src=x onerror="window.__pwned = 'img onerror'">

<script>window.__pwned = 'script'</script>

<iframe srcdoc="<script>parent.__pwned = 'iframe srcdoc'</script>"></iframe>

<iframe src="${base}/iframe"></iframe>

<svg onload="window.__pwned = 'svg onload'"><circle r="4"></circle></svg>

<svg><a xlink:href="javascript:window.__pwned='svg link'"><text y="20" id="svglink">svg link</text></a></svg>

[a script link](javascript:window.__pwned='javascript link')

<a href="javascript:window.__pwned='raw javascript link'" id="rawlink">raw script link</a>

<a href="other.md" id="relative">a relative link</a>

<form action="${base}/form" method="post" id="hostile-form"><input name="q" value="secret"><button type="submit" id="submit">Send</button></form>

<object data="${base}/object"></object>
<embed src="${base}/embed">
<link rel="stylesheet" href="${base}/style.css">
<meta http-equiv="refresh" content="0; url=${base}/refresh">
<style>@import url("${base}/import.css"); body { display: none; }</style>
<details open ontoggle="window.__pwned = 'details ontoggle'"><summary>more</summary>hidden</details>
<a href="#" onclick="window.__pwned = 'onclick'" id="clicky">click handler</a>
The end.

<math><mtext><table><mglyph><style><img src=x onerror="window.__pwned = 'mxss'">
`;
  await writeFile(path.join(docs, 'hostile.md'), hostile);
  // The same blocks in a document large enough to be drawn a part at a time: in its middle and at its end.
  const long = longMarkdown(500);
  const middle = long.indexOf('## Section 250\n');
  // The middle copy stops before the unclosed <style> of the last line, which would hold the rest as its text.
  const closed = hostile.slice(0, hostile.indexOf('<math>')).replace('# Hostile', '## Hostile middle');
  await writeFile(path.join(docs, 'hostile-large.md'), `${long.slice(0, middle)}${closed}\n\n${long.slice(middle)}\n\n${hostile}`);
}

describe('each viewer draws its document', () => {
  test('Markdown: frontmatter, typography, local image, table, tasks, footnotes; light and dark', async () => {
    await open('guide.md', '.markdown-viewer .frontmatter');
    assert.equal(await session.execute("return document.querySelector('.title-text').textContent;"), 'A Field Guide');
    assert.equal(await session.execute("return document.querySelector('.frontmatter .date').textContent;"), 'March 5, 2025');
    assert.deepEqual(await session.execute("return [...document.querySelectorAll('.frontmatter .tag')].map((t) => t.textContent);"), ['reading', 'notes', 'guide']);
    // Heading ids survive the cleaning, and the image loaded from the document's folder.
    assert.deepEqual(
      await session.execute("return [...document.querySelectorAll('.markdown-content :is(h1,h2,h3,h4)')].map((h) => h.id);"),
      ['a-field-guide', 'lists', 'the-table', 'a-smaller-heading', 'fine-print'],
    );
    await session.waitFor("const i = document.querySelector('.markdown-content img'); return i && i.complete && i.naturalWidth === 120;", 'the local image');
    assert.match(await session.execute("return document.querySelector('.markdown-content img').src;"), /^asset:\/\/localhost\/.*img%2Fdot\.png$/);
    assert.equal(await session.execute("return document.querySelectorAll('.markdown-content input[type=checkbox]').length;"), 2);
    assert.equal(await session.execute("return document.querySelectorAll('.markdown-content th').length;"), 3);
    await session.screenshot('viewer-markdown-parchment');
    await scrollSheetTo(1);
    await sleep(300);
    await session.screenshot('viewer-markdown-parchment-end');
    await scrollSheetTo(0);

    // A "#" link moves within the page.
    await session.click(await session.find('.markdown-content a[href="#the-table"]'));
    await session.waitFor(
      "const s = document.querySelector('main.content-sheet'); const h = document.getElementById('the-table'); return Math.abs(h.getBoundingClientRect().top - s.getBoundingClientRect().top - 20) < 4;",
      'the table heading 20px below the sheet top',
    );
    await session.cycleThemeTo('midnight');
    await scrollSheetTo(0);
    await sleep(300);
    await session.screenshot('viewer-markdown-midnight');
  });

  test('CSV, light and dark', async () => {
    await open('table.csv', '.csv-viewer tbody tr');
    await session.screenshot('viewer-csv-midnight');
    await session.cycleThemeTo('daylight');
    await session.screenshot('viewer-csv-daylight');
  });

  test('plain text, JSON, YAML, Fountain, INI and code', async () => {
    await open('notes.txt', '.plaintext-viewer pre');
    await session.screenshot('viewer-plaintext');

    await open('data.json', '.json-viewer .summary');
    // Without a sidecar every node starts open; with expand-all off only the root and its children are.
    const openNodes = "return [...document.querySelectorAll('.json-viewer .summary')].filter((d) => d.getAttribute('aria-expanded') === 'true').length;";
    assert.equal(await session.execute(openNodes), 5);
    await session.screenshot('viewer-json');
    await session.click(await session.findByText('button', 'Collapse All'));
    await session.waitFor("return document.querySelector('.json-viewer .toolbar button').textContent === 'Expand All';", 'Expand All');
    assert.equal(await session.execute(openNodes), 3);
    // A node opened by a click shows its children.
    await session.execute("[...document.querySelectorAll('.json-viewer .summary')].find((r) => r.querySelector('.key')?.textContent === 'deep').id = 'deep-node';");
    await session.click(await session.find('#deep-node'));
    await session.waitFor("return [...document.querySelectorAll('.json-viewer .row')].some((r) => r.textContent === '▸ deeper: {1 keys');", 'the node opened');
    await session.click(await session.findByText('button', 'Expand All'));
    await session.waitFor("return [...document.querySelectorAll('.json-viewer .summary')].every((d) => d.getAttribute('aria-expanded') === 'true') && document.querySelectorAll('.json-viewer .summary').length === 5;", 'every node open');

    await open('multi.yaml', '.yaml-viewer .tabs button');
    assert.deepEqual(await session.execute("return [...document.querySelectorAll('.yaml-viewer .tabs button')].map((b) => b.textContent.trim());"), ['Document 1', 'Document 2']);
    await session.click(await session.findByText('button', 'Document 2'));
    await session.waitFor("return document.querySelector('.yaml-viewer pre').textContent === 'name: second\\nvalue: 2';", 'the second document');
    await session.screenshot('viewer-yaml');

    await open('script.fountain', '.fountain-viewer .scene-heading');
    assert.equal(await session.execute("return document.querySelector('.fountain-viewer h1').textContent;"), 'The Gate');
    await session.screenshot('viewer-fountain');

    await open('app.ini', '.ini-viewer .section-header');
    // The two [window] sections fold together.
    await session.click(await session.find('.ini-viewer .section-header'));
    await session.waitFor("return document.querySelectorAll('.ini-viewer .entry').length === 3;", 'both [window] sections folded');
    await session.click(await session.find('.ini-viewer .section-header'));
    await session.waitFor("return document.querySelectorAll('.ini-viewer .entry').length === 6;", 'both open again');
    await session.screenshot('viewer-ini');

    await open('tool.py', '.code-viewer');
    await session.waitFor("return document.querySelector('.code-viewer.highlighted pre.shiki .line') !== null;", 'the highlighted code');
    await session.screenshot('viewer-code');
  });
});

describe('the view state of each document', () => {
  test('a document scrolled to the middle reopens there, ten times in a row', async () => {
    await open('long.md', '.markdown-content h2');
    await scrollSheetTo(0.5);
    const sidecar = await waitForSidecar('long.md', (s) => Math.abs(s.view.scroll_position - 0.5) < 0.01, 'the middle');
    assert.deepEqual(sidecar.annotations, []);
    for (let i = 0; i < 10; i++) {
      await open('notes.txt', '.plaintext-viewer');
      await open('long.md', '.markdown-content h2');
      await session.waitFor(restoredTo(0.5), `opening ${i + 1} at the middle`, 10_000);
      await sleep(200);
      const fraction = await sheetFraction();
      assert.ok(Math.abs(fraction - 0.5) < 0.01, `opening ${i + 1}: moved to ${fraction}`);
    }
    await session.screenshot('view-state-restored-middle');
  });

  test('a document scrolled to its end has scroll_position 1 and opens at its end', async () => {
    await open('long.md', '.markdown-content h2');
    await scrollSheetTo(1);
    await waitForSidecar('long.md', (s) => s.view.scroll_position === 1, 'the end');
    await open('notes.txt', '.plaintext-viewer');
    await open('long.md', '.markdown-content h2');
    await session.waitFor(restoredTo(1), 'the end', 10_000);
    await sleep(200);
    assert.equal(await sheetFraction(), 1);
  });

  test('switching documents within 500 ms stores the first position in the first sidecar only', async () => {
    await open('long.md', '.markdown-content h2');
    await session.waitFor(restoredTo(1), 'the stored end', 10_000); // scrolling starts from there
    await scrollSheetTo(0.25);
    await open('long-two.md', '.markdown-content h2'); // well inside the 500 ms
    await waitForSidecar('long.md', (s) => Math.abs(s.view.scroll_position - 0.25) < 0.01, 'the first position');
    await sleep(800);
    assert.equal(await readSidecar('long-two.md'), null, 'the second document has no sidecar');
    assert.equal(await sheetFraction(), 0);
  });

  test('a CSV sort is kept in the sidecar and comes back with the document', async () => {
    await open('table.csv', '.csv-viewer th');
    const header = (i) => session.find(`.csv-viewer th:nth-child(${i})`);
    const firstColumn = () => session.execute("return [...document.querySelectorAll('.csv-viewer tbody tr')].map((r) => r.cells[0].textContent);");
    await session.click(await header(3));
    await session.click(await header(3));
    await session.waitFor("return document.querySelector('.csv-viewer th.sorted .arrow')?.textContent === '↓';", 'a descending sort');
    assert.deepEqual(await firstColumn(), ['Perth', 'Oslo', 'Quito', 'Accra', 'Lisbon']);
    // The first click's save may land first: wait for the descending one.
    await waitForSidecar('table.csv', (s) => s.view.sort_column === 2 && s.view.sort_direction === 'Desc', 'the descending sort');

    await open('other.csv', '.csv-viewer td');
    assert.equal(await session.execute("return document.querySelector('.csv-viewer th.sorted');"), null);
    assert.deepEqual(await firstColumn(), ['z', 'y']);

    await open('table.csv', '.csv-viewer th.sorted');
    assert.deepEqual(await firstColumn(), ['Perth', 'Oslo', 'Quito', 'Accra', 'Lisbon']);
    await session.screenshot('viewer-csv-sorted');
  });
});

describe('a large CSV document', () => {
  // The id in the first row under the header, and how far the header is from the sheet's top.
  const topRow = `const sheet = document.querySelector('main.content-sheet').getBoundingClientRect();
    const head = document.querySelector('.csv-viewer .head-strip').getBoundingClientRect();
    const row = [...document.querySelectorAll('.csv-viewer tbody tr')].find((r) => r.getBoundingClientRect().bottom > head.bottom + 2);
    return { id: row.cells[0].textContent, headOffset: head.top - sheet.top, rowsInPage: document.querySelectorAll('.csv-viewer tbody tr').length };`;

  test('5,000 rows: drawn whole after its first screen, the header kept at the top, and the same row on reopening', async () => {
    await writeFile(path.join(docs, 'rows.csv'), csvRows(5000));
    await open('rows.csv', '.csv-viewer tbody tr');
    await scrollSheetTo(0.5);
    await waitForSidecar('rows.csv', (s) => Math.abs(s.view.scroll_position - 0.5) < 0.01, 'the middle');
    const before = await session.execute(topRow);
    assert.ok(Math.abs(Number(before.id) - 2500) < 40, `the middle shows row ${before.id}`);
    assert.equal(before.headOffset, 0, 'the header sits at the sheet\'s top');
    // The rest of the table comes in between frames, without moving the row under the header.
    await session.waitFor("return document.querySelectorAll('.csv-viewer tbody tr').length === 5000;", 'the whole table', 30_000);
    const ids = await session.execute("return [...document.querySelectorAll('.csv-viewer tbody tr')].map((r) => Number(r.cells[0].textContent));");
    assert.ok(ids.every((id, i) => id === i + 1), 'the rows in order');
    assert.equal((await session.execute(topRow)).id, before.id);
    await session.screenshot('viewer-csv-large-middle');

    await open('notes.txt', '.plaintext-viewer');
    await open('rows.csv', '.csv-viewer tbody tr');
    await session.waitFor(restoredTo(0.5), 'the middle again', 10_000);
    await sleep(200);
    assert.equal((await session.execute(topRow)).id, before.id);
    await scrollSheetTo(1);
    await session.waitFor("return [...document.querySelectorAll('.csv-viewer tbody tr')].some((r) => r.cells[0].textContent === '5000');", 'the last row');
    await session.screenshot('viewer-csv-large-end');
  });

  test('a table of too many cells to keep whole has only the rows near the view in the page', async () => {
    const columns = Array.from({ length: 9 }, (_, c) => `column ${c + 1}`);
    const lines = [columns.join(','), ...Array.from({ length: 5000 }, (_, r) => columns.map((_, c) => (c === 0 ? String(r + 1) : `r${r}c${c}`)).join(','))];
    await writeFile(path.join(docs, 'many.csv'), lines.join('\n') + '\n');
    await open('many.csv', '.csv-viewer tbody tr');
    await scrollSheetTo(0.5);
    const shown = await session.waitForSteady(topRow, 'the rows drawn around the middle');
    assert.ok(Math.abs(Number(shown.id) - 2500) < 40, `the middle shows row ${shown.id}`);
    assert.ok(shown.rowsInPage < 200, `${shown.rowsInPage} rows in the page`);
  });

  test('a wide table scrolls sideways under a header that follows, column for column', async () => {
    const headers = Array.from({ length: 24 }, (_, i) => `column ${i + 1}`);
    // Column 6 is as wide as its longest cell; in column 10 one cell is far wider than a column may be.
    const overlong = 'a cell far too long for any column and then some'.repeat(6);
    const cell = (r, c) => (c === 5 ? 'a rather longer cell than the rest of its row' : c === 9 && r === 0 ? overlong : `r${r}c${c}`);
    const lines = [headers.join(','), ...Array.from({ length: 300 }, (_, r) => headers.map((_, c) => cell(r, c)).join(','))];
    await writeFile(path.join(docs, 'wide.csv'), lines.join('\n') + '\n');
    await open('wide.csv', '.csv-viewer tbody tr');
    const edges = `const th = [...document.querySelectorAll('.csv-viewer th')].map((e) => Math.round(e.getBoundingClientRect().left));
      const td = [...document.querySelector('.csv-viewer tbody tr').cells].map((e) => Math.round(e.getBoundingClientRect().left));
      return { th, td, head: document.querySelector('.csv-viewer .head-strip').scrollLeft };`;
    await session.execute("const a = document.querySelector('.csv-viewer .table-area'); a.scrollLeft = 600;");
    await session.waitFor("return document.querySelector('.csv-viewer .head-strip').scrollLeft === 600;", 'the header at the rows\' place');
    const { th, td } = await session.execute(edges);
    assert.equal(th.length, 24);
    assert.deepEqual(th, td);
    // Only the overlong cell is cut, at its column's edge, with an ellipsis; the rest fit as they are.
    const cut = await session.execute(`const cells = [...document.querySelector('.csv-viewer tbody tr').cells];
      const clipped = cells.filter((c) => c.scrollWidth > c.clientWidth + 1 || c.classList.contains('clip'));
      const long = cells[9];
      return { clipped: clipped.map((c) => c.cellIndex), ellipsis: getComputedStyle(long).textOverflow, overflow: getComputedStyle(long).overflowX,
        inside: long.getBoundingClientRect().right <= cells[10].getBoundingClientRect().left + 0.5, title: long.title === arguments[0] };`, overlong);
    assert.deepEqual(cut, { clipped: [9], ellipsis: 'ellipsis', overflow: 'hidden', inside: true, title: true });
    await session.screenshot('viewer-csv-wide-sideways');
  });

  test('a document changed on disk is drawn anew where the reader was sideways: a wide table, long code lines', async () => {
    const places = `const q = (c) => document.querySelector(c);
      return [q('.csv-viewer .table-area'), q('.csv-viewer .head-strip'), q('.csv-viewer .sideways-bar'), q('.code-viewer .code-scroll')].filter(Boolean).map((e) => e.scrollLeft);`;
    const cases = [
      {
        name: 'sideways.csv',
        area: '.csv-viewer .table-area',
        text: (mark) => [Array.from({ length: 30 }, (_, c) => `column ${c + 1}`).join(','), ...Array.from({ length: 40 }, (_, r) => Array.from({ length: 30 }, (_, c) => (r === 0 && c === 0 ? mark : `r${r}c${c}`)).join(','))].join('\n') + '\n',
        shown: (mark) => `return document.querySelector('.csv-viewer tbody tr')?.cells[0].textContent === ${JSON.stringify(mark)};`,
        places: [600, 600, 600],
      },
      {
        name: 'sideways.py',
        area: '.code-viewer .code-scroll',
        text: (mark) => Array.from({ length: 60 }, (_, i) => `${i === 0 ? mark : 'line'} = "${'x'.repeat(400)}"  # ${i}`).join('\n') + '\n',
        shown: (mark) => `return document.querySelector('.code-viewer')?.textContent.includes(${JSON.stringify(mark)});`,
        places: [600],
      },
    ];
    for (const c of cases) {
      await writeFile(path.join(docs, c.name), c.text('before'));
      await open(c.name, c.area);
      await session.waitFor(c.shown('before'), `${c.name} drawn`);
      // Set until it holds: the file's own creation may still be on its way as a change.
      await session.waitFor(`const a = document.querySelector(${JSON.stringify(c.area)}); a.scrollLeft = 600; ${places.replace('return', 'const p =')} return p.every((x) => x === 600);`, `${c.name} scrolled sideways`);
      await writeFile(path.join(docs, c.name), c.text('after'));
      await session.waitFor(c.shown('after'), `${c.name} drawn anew`);
      await sleep(300);
      assert.deepEqual(await session.execute(places), c.places, `${c.name} kept its place sideways`);
      await session.screenshot(`viewer-reloaded-sideways-${path.extname(c.name).slice(1)}`);
    }
  });
});

describe('a large Markdown document', () => {

  // Where an element stands below the sheet's top edge, or null when it is not in the page.
  const offsetOf = (css) =>
    session.execute(
      "const e = document.querySelector(arguments[0]); const s = document.querySelector('main.content-sheet'); return e ? e.getBoundingClientRect().top - s.getBoundingClientRect().top : null;",
      css,
    );
  // An element in the page whose top is in the sheet's viewport, within `below` pixels of its top edge.
  const shownAt = (css, below) =>
    `const e = document.querySelector(${JSON.stringify(css)}); const s = document.querySelector('main.content-sheet');` +
    ` if (!e) return false; const y = e.getBoundingClientRect().top - s.getBoundingClientRect().top; return y > -5 && y < Math.min(${below}, s.clientHeight);`;
  const nearTop = (css) => shownAt(css, 120);
  const inView = (css) => shownAt(css, 1e9);
  const pageSize = () =>
    session.execute("const b = document.querySelector('.markdown-content'); return { chunks: b.querySelectorAll('.md-chunk').length, blocks: b.querySelectorAll('p, h2').length };");
  const click = async (css) => session.click(await session.find(css));

  test('opens drawn in part, scrolls to its end, and the links and headings far away are reached', async () => {
    const size = (await stat(path.join(docs, 'large.md'))).size;
    assert.ok(size > 4.5 * 1024 * 1024, `the document has ${size} bytes`);
    // Its start is drawn from the first part of the answer, before the rest has arrived.
    await session.execute(
      "const file = arguments[0]; const sheet = document.querySelector('main.content-sheet'); window.__startDrawn = false;" +
        " const seen = new MutationObserver(() => { if (sheet.dataset.previewFor === file && sheet.querySelector('.markdown-content h2')) { window.__startDrawn = true; seen.disconnect(); } });" +
        " seen.observe(sheet, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-preview-for'] });",
      path.join(docs, 'large.md'),
    );
    await open('large.md', '.markdown-content .md-chunk h2');
    assert.equal(await session.execute('return window.__startDrawn;'), true, 'the start was drawn before the whole document');
    const drawn = await pageSize();
    assert.ok(drawn.chunks > 0 && drawn.chunks < 30 && drawn.blocks < 1500, `only the part near the viewport is in the page: ${JSON.stringify(drawn)}`);
    await session.screenshot('markdown-large-top');

    // The scrollbar covers the whole document: its end is the last section and the footnote.
    for (let i = 0; i < 5; i++) {
      await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = s.scrollHeight;");
      await sleep(150);
    }
    await session.waitFor(inView('#the-final-words'), 'the final words at the end', 10_000);
    assert.equal(await session.execute("return !!document.querySelector('.footnote-definition');"), true);
    await waitForSidecar('large.md', (s) => s.view.scroll_position === 1, 'the end');
    await session.screenshot('markdown-large-end');

    // Back at the top, the link and the footnote reference jump to blocks not in the page.
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    await session.waitFor("return !!document.querySelector('.markdown-content a[href=\"#the-final-words\"]');", 'the link at the top');
    assert.equal(await offsetOf('#the-final-words'), null, 'the end is not in the page');
    await click('.markdown-content a[href="#the-final-words"]');
    // The end of the document: as near the top as the sheet can scroll.
    await session.waitFor(inView('#the-final-words'), 'the final words after the link', 10_000);
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    await session.waitFor("return !!document.querySelector('.markdown-content sup a');", 'the footnote reference');
    await click('.markdown-content sup a');
    await session.waitFor(inView('.footnote-definition'), 'the footnote after its reference', 10_000);

    // A heading far down, chosen in the right sidebar through its filter.
    const target = `Section ${Math.round(SECTIONS * 0.8)}`;
    await session.type(await session.find('.context-filter input'), target);
    await session.waitFor(`return [...document.querySelectorAll('.context-item')].some((e) => e.textContent.trim() === ${JSON.stringify(target)});`, 'the heading in the sidebar');
    const id = await session.execute(`return [...document.querySelectorAll('.context-item')].find((e) => e.textContent.trim() === ${JSON.stringify(target)}).dataset.itemId;`);
    await click(`.context-item[data-item-id="${id}"]`);
    const heading = `[id="${id}"]`;
    await session.waitFor(nearTop(heading), `${target} at the top of the sheet`, 10_000);
    await session.waitFor(`return document.querySelector('.context-item[data-item-id="${id}"]').classList.contains('active');`, `${target} tracked as read`);
    await session.screenshot('markdown-large-heading');

    // Reopened, it stands at the same place.
    const before = await session.waitForSteady(
      "const e = document.querySelector(arguments[0]); return e.getBoundingClientRect().top - document.querySelector('main.content-sheet').getBoundingClientRect().top;",
      `${target} at rest`,
      20_000,
      heading,
    );
    const stored = (await waitForSidecar('large.md', (s) => s.view.scroll_position > 0.7 && s.view.scroll_position < 0.9, 'the heading\'s place')).view.scroll_position;
    await open('notes.txt', '.plaintext-viewer');
    await open('large.md', heading);
    await session.waitFor(
      `const e = document.querySelector(${JSON.stringify(heading)}); const s = document.querySelector('main.content-sheet'); return Math.abs(e.getBoundingClientRect().top - s.getBoundingClientRect().top - ${before}) < 3;`,
      'the same place after reopening',
      10_000,
    );
    await sleep(600);
    const after = await offsetOf(heading);
    assert.ok(Math.abs(after - before) < 3, `the heading stood ${before}px below the top, now ${after}px`);
    const again = (await readSidecar('large.md')).view.scroll_position;
    assert.ok(Math.abs(again - stored) < 1e-5, `reopening stored no other place: ${stored}, then ${again}`);
    await session.execute("const i = document.querySelector('.context-filter input'); i.value = ''; i.dispatchEvent(new Event('input'));");
    await session.screenshot('markdown-large-reopened');
  });

  test('a jump draws the view at once, and what lies around it once the sheet rests', async () => {
    await open('large.md', '.markdown-content h2');
    const seen = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const sheet = document.querySelector('main.content-sheet');
      const drawn = () => {
        const box = sheet.getBoundingClientRect();
        const chunks = [...document.querySelectorAll('.md-chunk')].map((c) => c.getBoundingClientRect());
        return { above: box.top - Math.min(...chunks.map((c) => c.top)), below: Math.max(...chunks.map((c) => c.bottom)) - box.bottom };
      };
      sheet.scrollTop = Math.round(sheet.scrollHeight * 0.6);
      requestAnimationFrame(() => {
        const jumped = drawn();
        setTimeout(() => done({ jumped, rested: drawn() }), 800);
      });`);
    assert.ok(seen.jumped.above >= 0 && seen.jumped.below >= 0, `the view is drawn whole in the frame of the jump: ${JSON.stringify(seen.jumped)}`);
    assert.ok(seen.rested.above >= 400 && seen.rested.below >= 400, `the margins are drawn at rest: ${JSON.stringify(seen.rested)}`);
  });

  test('the right sidebar marks the heading being read at once as the sheet scrolls, and fades with the theme at rest', async () => {
    await open('large.md', '.markdown-content h2');
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    // The list has come to the mark (a busy machine may take some frames to draw its rows there).
    await session.waitFor(
      "const l = document.querySelector('.context-items'); const row = l.querySelector('.context-item.active'); if (!row) return false;" +
        " const box = l.getBoundingClientRect(), r = row.getBoundingClientRect(); const still = window.__listTop === l.scrollTop; window.__listTop = l.scrollTop;" +
        " return still && r.top >= box.top && r.bottom <= box.bottom;",
      'a heading marked as read, in sight in the list',
    );
    await sleep(400);
    // The sheet scrolls a step a frame; each time the mark moves, its row is read in that frame.
    const seen = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const sheet = document.querySelector('main.content-sheet');
      const colours = (row) => [getComputedStyle(row).backgroundColor, getComputedStyle(row.querySelector('.item-label')).color];
      const moves = [];
      let marked = document.querySelector('.context-item.active')?.dataset.itemId ?? null;
      let frames = 0;
      let animated = 0; // the most animations running in the list in any one frame
      const step = () => {
        animated = Math.max(animated, document.getAnimations().filter((a) => a.effect?.target?.closest?.('.context-items')).length);
        const row = document.querySelector('.context-item.active');
        if (row && row.dataset.itemId !== marked) {
          const left = document.querySelector('.context-item[data-item-id="' + CSS.escape(marked) + '"]');
          moves.push({ marked: colours(row), left: left && !left.matches(':hover') ? getComputedStyle(left).backgroundColor : null });
          marked = row.dataset.itemId;
        }
        if (++frames > 240 || moves.length >= 3) {
          setTimeout(() => {
            const row = document.querySelector('.context-item.active');
            const other = document.querySelector('.context-item:not(.active):not(:hover)');
            done({ moves, settled: colours(row), unmarked: getComputedStyle(other).backgroundColor, animated, resting: getComputedStyle(row).transitionDuration });
          }, 700);
          return;
        }
        sheet.scrollTop += 60;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);`);
    assert.ok(seen.moves.length >= 3, `the mark moved ${seen.moves.length} times`);
    for (const move of seen.moves) {
      assert.deepEqual(move.marked, seen.settled, 'the newly marked row has its final colours in the frame it was marked');
      if (move.left !== null) assert.equal(move.left, seen.unmarked, 'the row the mark left is plain at once');
    }
    assert.equal(seen.animated, 0, 'nothing in the list is animated while the sheet scrolls');
    // At rest the rows take part in the theme's fade again.
    assert.match(seen.resting, /0\.18s/);
    await session.screenshot('markdown-large-reading-mark');
  });

  test('while the sheet scrolls the side list stands still, and scrolls under the wheel once the sheet has stopped', async () => {
    await open('large.md', '.markdown-content h2');
    const list = '.context-items';
    await session.waitFor(`return getComputedStyle(document.querySelector(${JSON.stringify(list)})).overflowY === 'auto';`, 'the list at rest');
    // A step a frame: in every frame the list is no scrolling area, and its rows keep their width.
    const seen = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const sheet = document.querySelector('main.content-sheet');
      const list = document.querySelector(${JSON.stringify(list)});
      const width = () => list.querySelector('.context-item').getBoundingClientRect().width;
      const before = { overflow: getComputedStyle(list).overflowY, width: width(), top: list.scrollTop };
      const frames = [];
      let n = 0;
      const step = () => {
        sheet.scrollTop += 40;
        if (n > 0) frames.push([getComputedStyle(list).overflowY, width(), list.scrollTop]);
        if (++n < 20) requestAnimationFrame(step);
        else setTimeout(() => done({ before, frames, after: { overflow: getComputedStyle(list).overflowY, width: width(), top: list.scrollTop } }), 600);
      };
      requestAnimationFrame(step);`);
    assert.equal(seen.before.overflow, 'auto');
    for (const [overflow, width] of seen.frames) {
      assert.equal(overflow, 'hidden', 'no scrolling area while the sheet scrolls');
      assert.equal(width, seen.before.width, 'the rows keep their width');
    }
    assert.deepEqual([seen.after.overflow, seen.after.width], ['auto', seen.before.width], 'a scrolling area again at rest');
    // The pointer coming onto the list wakes it at once, though the sheet has only just scrolled.
    const [x, y] = await session.execute(`const r = document.querySelector(${JSON.stringify(list)}).getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
    await session.pointer([{ x: 500, y: 300 }]);
    await session.execute("document.querySelector('main.content-sheet').scrollTop += 40;");
    await session.waitFor(`return getComputedStyle(document.querySelector(${JSON.stringify(list)})).overflowY === 'hidden';`, 'the list resting');
    await session.pointer([{ x, y }]);
    assert.equal(await session.execute(`return getComputedStyle(document.querySelector(${JSON.stringify(list)})).overflowY;`), 'auto', 'awake under the pointer');
    // The reader's wheel over the list scrolls the list, not the sheet.
    const sheetTop = await session.execute("return document.querySelector('main.content-sheet').scrollTop;");
    await session.request('POST', '/actions', {
      actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', x, y, deltaX: 0, deltaY: 240, origin: 'viewport' }] }],
    });
    await session.waitFor(`return document.querySelector(${JSON.stringify(list)}).scrollTop > ${seen.after.top};`, 'the list scrolled by the wheel');
    assert.equal(await session.execute("return document.querySelector('main.content-sheet').scrollTop;"), sheetTop, 'the sheet stayed');
    await session.screenshot('markdown-large-list-wheel');
  });

  test('after a short list, the next long list shows its first rows and its mark', async () => {
    // The 5 MB document's list scrolled to its end, then a text's two rows of file facts: the list
    // is that short at once, its scroll clamped to its top without a scroll event.
    await open('large.md', '.markdown-content h2');
    for (let i = 0; i < 5; i++) {
      await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = s.scrollHeight;");
      await sleep(150);
    }
    await session.waitFor("return document.querySelector('.context-item.active')?.textContent.trim() === 'The Final Words';", 'the last heading marked');
    await sleep(400);
    await open('notes.txt', '.plaintext-viewer');
    await session.waitFor("return document.querySelectorAll('.context-item').length === 2;", 'the text\'s two rows');
    await open('sections.md', '.markdown-content h2');
    await session.execute("document.querySelector('main.content-sheet').scrollTop = 0;");
    await session.waitFor(
      `const list = document.querySelector('.context-items'); const box = list?.getBoundingClientRect();
       const shown = [...(list?.querySelectorAll('.context-item') ?? [])].filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; });
       return shown.length > 5 && shown[0].textContent.trim() === 'Three Hundred Sections' && shown[0].classList.contains('active');`,
      'the first rows of the new list in sight, the first marked',
    );
    await session.screenshot('markdown-list-after-text');
  });
});

describe('hostile Markdown', () => {
  test('runs no script and sends nothing', async () => {
    const before = await session.execute('return location.href;');
    await open('hostile.md', '.markdown-content');
    await session.waitFor("return document.querySelector('.markdown-content').textContent.includes('The end.') && document.querySelector('#clicky') !== null;", 'the document');
    // Every link and button of the document is activated the way a click does it.
    await session.execute(`
      for (const element of document.querySelectorAll('.markdown-content :is(a, button, text, summary)')) {
        element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
      }
      document.querySelector('.markdown-content button')?.click();`);
    await sleep(1500);
    assert.equal(await session.execute('return window.__pwned ?? null;'), null);
    assert.deepEqual(trapped, []);
    assert.equal(await session.execute('return location.href;'), before, 'the page stayed where it was');
    assert.deepEqual(
      await session.execute("return ['script', 'iframe', 'object', 'embed', 'form', 'style', 'link', 'meta'].filter((t) => document.querySelector('.markdown-content ' + t));"),
      [],
    );
    assert.equal(await session.execute("return getComputedStyle(document.body).display;"), 'block');
    await session.screenshot('viewer-markdown-hostile');
  });

  test('drawn a part at a time, a large document runs nothing either, in its middle or at its end', async () => {
    const before = await session.execute('return location.href;');
    await open('hostile-large.md', '.markdown-content .md-chunk');
    for (const place of ['#hostile-middle', '#hostile']) {
      await session.execute(
        `const sheet = document.querySelector('main.content-sheet');
         const id = arguments[0].slice(1);
         const link = Object.assign(document.createElement('a'), { href: arguments[0] });
         document.querySelector('.markdown-content .md-chunk').append(link);
         link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
         link.remove();`,
        place,
      );
      await session.waitFor(`return document.getElementById(${JSON.stringify(place.slice(1))}) !== null && document.querySelector('#clicky') !== null;`, `the hostile blocks at ${place}`);
      await session.execute(`
        for (const element of document.querySelectorAll('.markdown-content :is(a:not([href^="#"]), button, text, summary)')) {
          element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
        }`);
      await sleep(1000);
      assert.equal(await session.execute('return window.__pwned ?? null;'), null, place);
      assert.deepEqual(
        await session.execute("return ['script', 'iframe', 'object', 'embed', 'form', 'style', 'link', 'meta'].filter((t) => document.querySelector('.markdown-content ' + t));"),
        [],
        place,
      );
    }
    assert.deepEqual(trapped, []);
    assert.equal(await session.execute('return location.href;'), before, 'the page stayed where it was');
    await session.screenshot('viewer-markdown-hostile-large');
  });
});
