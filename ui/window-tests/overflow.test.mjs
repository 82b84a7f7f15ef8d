// Nothing in the real window scrolls sideways by accident: a long word breaks where it must, a
// wide table or code block scrolls in its own box, the sheet and the whole interface cannot be
// shifted by script, and a wide CSV's sideways scroll bar stays in view at any row.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const WORD = 'supercalifragilistic'.repeat(15); // 300 characters, no break in them

// A document of each kind that draws running text, each holding the 300-character word.
const WORDY = {
  'word.md': `# Words\n\nA ${WORD} word, \`${WORD}\` as code and [${WORD}](https://example.com/${WORD}) as a link.\n\n## ${WORD}\n\n> ${WORD}\n\n- ${WORD}\n`,
  'word.txt': `A ${WORD} word.\n`,
  'word.fountain': `Title: Words\n\nINT. ROOM - DAY\n\nA ${WORD} word.\n\nBOB\nSays ${WORD}.\n`,
  'word.ini': `[${WORD}]\n${WORD} = ${WORD}\n`,
  'word.json': JSON.stringify({ [WORD]: WORD }),
  'word.yaml': `${WORD}: ${WORD}\n`,
};

// A table whose cells keep their words whole, wider than any sheet, and a code line as wide.
const WIDE_TABLE = `# Wide\n\n| ${Array.from({ length: 12 }, (_, i) => `column number ${i + 1}`).join(' | ')} |\n|${' --- |'.repeat(12)}\n| ${Array.from({ length: 12 }, () => 'a-cell-that-keeps-its-words').join(' | ')} |\n\nAfter the table.\n\n\`\`\`\n${'let wide = 1; '.repeat(40)}\n\`\`\`\n`;

// 40 columns, 2,000 rows.
function wideCsv() {
  const headers = Array.from({ length: 40 }, (_, c) => `column ${c + 1}`);
  const rows = Array.from({ length: 2000 }, (_, r) => headers.map((_, c) => `r${r + 1}c${c + 1}`).join(','));
  return [headers.join(','), ...rows].join('\n') + '\n';
}

let display;
let home;
let driver;
let session;
let docs;

/** Opens a document of the folder the way the library does, and waits until it is drawn whole. */
async function open(name, selector) {
  await session.openDocument(path.join(docs, name), selector);
}

// How far the sheet, the layout and the page could scroll sideways, and what scrolls sideways at
// all in the sheet: every box there wider inside than it is, apart from the ones meant to scroll.
const sideways = `
  const sheet = document.querySelector('main.content-sheet');
  const root = document.scrollingElement;
  const layout = document.querySelector('.app-layout');
  const meant = (e) => e.matches('.table-scroll, pre, .table-area, .head-strip, .sideways-bar, .csv-viewer td, .csv-viewer th, .crumb, .crumbs');
  const scrolling = [...sheet.querySelectorAll('*')]
    .filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible' && !meant(e))
    .map((e) => e.tagName.toLowerCase() + '.' + e.className);
  return {
    sheet: sheet.scrollWidth - sheet.clientWidth,
    layout: layout.scrollWidth - layout.clientWidth,
    root: root.scrollWidth - root.clientWidth,
    scrolling,
  };`;

// Script tries to move the sheet sideways and the whole interface up; what moved.
const shove = `
  const sheet = document.querySelector('main.content-sheet');
  const layout = document.querySelector('.app-layout');
  const bar = () => document.querySelector('.bottom-bar').getBoundingClientRect().bottom;
  const barBefore = bar();
  sheet.scrollLeft = 500;
  for (const e of [document.scrollingElement, document.body, layout]) { e.scrollTop = 500; e.scrollLeft = 500; }
  document.querySelector('.settings-area')?.scrollIntoView({ block: 'end' });
  return {
    sheet: sheet.scrollLeft,
    root: [document.scrollingElement.scrollTop, document.scrollingElement.scrollLeft],
    layout: [layout.scrollTop, layout.scrollLeft],
    barMoved: bar() - barBefore,
  };`;

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await mkdir(docs, { recursive: true });
  for (const [name, text] of Object.entries(WORDY)) await writeFile(path.join(docs, name), text);
  await writeFile(path.join(docs, 'wide.md'), WIDE_TABLE);
  await writeFile(path.join(docs, 'wide.csv'), wideCsv());
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs)));
  await home.windowSize(1200, 800);
  driver = await startDriver(display.display, home);
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

describe('a 300-character word', () => {
  const viewers = {
    'word.md': '.markdown-viewer p',
    'word.txt': '.plaintext-viewer',
    'word.fountain': '.fountain-viewer',
    'word.ini': '.ini-viewer',
    'word.json': '.json-viewer',
    'word.yaml': '.yaml-viewer',
  };

  test('breaks inside the sheet in every viewer, and nothing scrolls sideways', async () => {
    for (const [name, selector] of Object.entries(viewers)) {
      await open(name, selector);
      const found = await session.execute(sideways);
      assert.deepEqual(found, { sheet: 0, layout: 0, root: 0, scrolling: [] }, name);
      // Every text of the word is drawn within the sheet's width: broken, not cut off.
      const outside = await session.execute(`
        const sheet = document.querySelector('main.content-sheet').getBoundingClientRect();
        const texts = document.createTreeWalker(document.querySelector('.sheet-content'), NodeFilter.SHOW_TEXT);
        const out = [];
        for (let node = texts.nextNode(); node; node = texts.nextNode()) {
          if (!node.textContent.includes(arguments[0].slice(0, 40))) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const r of range.getClientRects()) if (r.width > 0 && (r.left < sheet.left - 1 || r.right > sheet.right + 1)) out.push([node.parentElement.className, Math.round(r.left), Math.round(r.right)]);
        }
        return out;`, WORD);
      assert.deepEqual(outside, [], `${name}: the word runs past the sheet's edges (sheet ${JSON.stringify(await session.execute("const r = document.querySelector('main.content-sheet').getBoundingClientRect(); return [r.left, r.right];"))})`);
      await session.screenshot(`overflow-word-${name.replace('.', '-')}`);
    }
  });
});

describe('wide content', () => {
  test('a wide Markdown table and a wide code line scroll in their own boxes', async () => {
    await open('wide.md', '.markdown-viewer table');
    const boxes = await session.execute(`
      const sheet = document.querySelector('main.content-sheet').getBoundingClientRect();
      return [...document.querySelectorAll('.markdown-viewer .table-scroll, .markdown-viewer pre')].map((e) => {
        const r = e.getBoundingClientRect();
        return { tag: e.tagName.toLowerCase(), scrolls: e.scrollWidth > e.clientWidth, inside: r.left >= sheet.left && r.right <= sheet.right };
      });`);
    assert.deepEqual(boxes, [
      { tag: 'div', scrolls: true, inside: true },
      { tag: 'pre', scrolls: true, inside: true },
    ]);
    assert.deepEqual(await session.execute(sideways), { sheet: 0, layout: 0, root: 0, scrolling: [] });
    // The table's own box moves; the text after it stays where it was.
    const moved = await session.execute(`
      const box = document.querySelector('.markdown-viewer .table-scroll');
      const after = [...document.querySelectorAll('.markdown-viewer p')].find((p) => p.textContent === 'After the table.');
      const left = after.getBoundingClientRect().left;
      box.scrollLeft = 400;
      return { table: box.scrollLeft, after: after.getBoundingClientRect().left - left };`);
    assert.deepEqual(moved, { table: 400, after: 0 });
    await sleep(200);
    await session.screenshot('overflow-wide-table');
  });

  test('script cannot scroll the sheet sideways or shift the interface', async () => {
    await open('word.md', '.markdown-viewer p');
    assert.deepEqual(await session.execute(shove), { sheet: 0, root: [0, 0], layout: [0, 0], barMoved: 0 });
    // With the settings open too (their area slides in from below).
    await session.click(await session.find('.bottom-bar button[title="Settings"]'));
    await session.waitFor("return document.querySelector('.app-layout.settings-open');", 'the settings view');
    await session.waitForRest('.settings-area', 'the settings area');
    assert.deepEqual(await session.execute(shove), { sheet: 0, root: [0, 0], layout: [0, 0], barMoved: 0 });
    await session.pressKeys('\uE00C'); // Escape
    await session.waitFor("return !document.querySelector('.app-layout.settings-open');", 'the settings to close');
  });
});

describe('a wide CSV', () => {
  // The sideways bar's box against the part of the sheet in view above its footer, and how far
  // the rows, the header and the bar are scrolled sideways.
  const bar = `
    const sheet = document.querySelector('main.content-sheet').getBoundingClientRect();
    const footer = document.querySelector('.sheet-footer').getBoundingClientRect();
    const bar = document.querySelector('.csv-viewer .sideways-bar');
    const r = bar.getBoundingClientRect();
    return {
      inView: r.top >= sheet.top && r.bottom <= footer.top + 0.5 && r.left >= sheet.left && r.right <= sheet.right,
      height: r.height,
      scrolls: bar.scrollWidth > bar.clientWidth,
      rows: document.querySelector('.csv-viewer .table-area').scrollLeft,
      head: document.querySelector('.csv-viewer .head-strip').scrollLeft,
      bar: bar.scrollLeft,
    };`;

  test('keeps its sideways scroll bar in view at the top and in the middle, and it moves the rows', async () => {
    await open('wide.csv', '.csv-viewer tbody tr');
    const atTop = await session.execute(bar);
    assert.ok(atTop.inView && atTop.scrolls && atTop.height >= 8, JSON.stringify(atTop));
    assert.deepEqual(await session.execute(sideways), { sheet: 0, layout: 0, root: 0, scrolling: [] });

    await session.screenshot('overflow-csv-top');
    // Dragged with the pointer, the bar's thumb moves the rows and the header with it.
    const [x, y] = await session.execute(
      "const r = document.querySelector('.csv-viewer .sideways-bar').getBoundingClientRect(); return [r.left + 30, r.bottom - 5];",
    );
    await session.pointer([{ x, y }, { press: 'down' }, { x: x + 200, y, duration: 200 }, { press: 'up' }]);
    await session.waitFor(
      "const a = document.querySelector('.csv-viewer .table-area').scrollLeft; return a > 0 && document.querySelector('.csv-viewer .head-strip').scrollLeft === a;",
      'the rows and the header moved by the bar',
    );
    await sleep(200);
    await session.screenshot('overflow-csv-top-dragged');

    // Half way down, the bar is still at the bottom of the view; scrolling the rows moves it.
    await session.execute(
      "const s = document.querySelector('main.content-sheet'); s.scrollTop = (s.scrollHeight - s.clientHeight) / 2;",
    );
    await session.execute("document.querySelector('.csv-viewer .table-area').scrollLeft = 900;");
    await session.waitFor("return document.querySelector('.csv-viewer .sideways-bar').scrollLeft === 900;", 'the bar to follow the rows');
    const middle = await session.execute(bar);
    assert.deepEqual(middle, { ...middle, inView: true, rows: 900, head: 900, bar: 900 });
    await sleep(200);
    await session.screenshot('overflow-csv-middle');
  });
});
