// The window under a day of real use, with real files: keys that read the document whichever
// way it was opened, clicks at the sheet's edges, values readable on every theme, lists that do
// nothing drawn as plain lists, the open file deleted or moved, printed code that wraps, and the
// title, the direction of right-to-left lines and cells.
import assert from 'node:assert/strict';
import { mkdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { csvRows, logLines, longMarkdown, onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver, waitForSidecar } from './driver.mjs';

// A document whose first half keeps its size when the reading font grows (headings and rules)
// and whose second half grows with it (paragraphs and lists).
function mixedMarkdown(sections) {
  const parts = ['# Mixed', ''];
  for (let s = 1; s <= sections; s++) parts.push(`## Part ${s}`, '', '---', '');
  for (let s = 1; s <= sections; s++) {
    parts.push(`Paragraph ${s} of prose that runs over a line or two of the column, so that it grows with the reading size as paragraphs do.`, '');
    parts.push(`- item one of paragraph ${s}`, `- item two of paragraph ${s}`, '');
  }
  return parts.join('\n');
}

let display;
let home;
let driver;
let session;
let docs;

const KEY = { End: '\uE010', Home: '\uE011', PageUp: '\uE00E', PageDown: '\uE00F', Up: '\uE013', Down: '\uE015', Space: ' ' };

const sheetState = () =>
  session.execute(
    "const s = document.querySelector('main.content-sheet'); return { top: s.scrollTop, max: s.scrollHeight - s.clientHeight, height: s.clientHeight, focused: document.activeElement === s };",
  );
const atEnd = "const s = document.querySelector('main.content-sheet'); return s.scrollHeight - s.clientHeight > 0 && s.scrollTop + s.clientHeight >= s.scrollHeight - 2;";
const atTop = "return document.querySelector('main.content-sheet').scrollTop === 0;";

async function open(name, selector) {
  await session.openDocument(path.join(docs, name), selector);
}

async function showLibrary() {
  await session.click(await session.find('button[title="Library"]'));
  await session.waitFor("return document.querySelector('.library-view') !== null;", 'the library view');
}

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await mkdir(path.join(docs, 'trip'), { recursive: true });
  const hebrew = 'שלום עולם, זו שורה בעברית';
  const files = {
    'reading.md': longMarkdown(40),
    'big.log': logLines(20 * 1024 * 1024),
    'wide.csv': csvRows(40, 6).replace(/^id,name,amount,city,code,note/, 'id,name,amount,city,code,note_with_a_long_header_name'),
    'values.json': JSON.stringify({ title: 'a string value', count: 42, ratio: 0.5, ready: true, missing: null, list: ['x', 'y'] }, null, 2),
    'settings.yaml': 'name: reader\nversion: 3\nenabled: true\n',
    'multilingual sample.txt': 'A title of two words, the first a long one.\n',
    'rtl.txt': `${hebrew}\nAn English line.\n`,
    'rtl.csv': `name,note\n${hebrew.replace(',', '')},left to right\n`,
    'trip/itinerary.md': '# Itinerary\n\nDay one.\n',
    'deleted.md': '# Soon gone\n\nThis file is deleted while it is open.\n',
    'mixed.md': mixedMarkdown(30),
    'printed.md': `# Printed\n\n\`\`\`sh\nRscript benchmark/compare.R --input ${'very/long/path/'.repeat(20)}results.csv --output report.html\n\`\`\`\n\nA link: https://example.invalid/${'segment-'.repeat(30)}end\n`,
  };
  for (const [name, text] of Object.entries(files)) await writeFile(path.join(docs, name), text);
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
  await home.windowSize(1280, 1000);
  driver = await startDriver(display.display, home);
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('main.content-sheet') !== null;", 'the main view');
  // The library's folder opened in the sidebar, as a reader opens it.
  const rootRow = `.file-tree .folder-row[data-path="${docs}"]`;
  await session.waitFor(`return document.querySelector('${rootRow}') !== null;`, 'the library root');
  const card = `.file-tree .file-card[data-path="${path.join(docs, 'reading.md')}"]`;
  if (!(await session.execute(`return document.querySelector('${card}') !== null;`))) await session.click(await session.find(rootRow));
  await session.waitFor(`return document.querySelector('${card}') !== null;`, 'the file tree');
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await display?.stop();
  await home?.remove();
});

describe('the reading keys', () => {
  test('a document opened from the sidebar takes the keys, which scroll it wherever the focus went', async () => {
    const file = path.join(docs, 'reading.md');
    await session.click(await session.find(`.file-card[data-path="${file}"]`));
    await session.waitFor(`return document.querySelector('main.content-sheet')?.dataset.restoredFor === ${JSON.stringify(file)};`, 'reading.md settled');
    assert.equal((await sheetState()).focused, true, 'the sheet has the focus after the click on the card');

    await session.pressKeys(KEY.End);
    await session.waitFor(atEnd, 'End to reach the end', 5_000);
    await session.pressKeys(KEY.Home);
    await session.waitFor(atTop, 'Home to come back to the top', 5_000);
    await session.pressKeys(KEY.PageDown);
    const paged = await sheetState();
    assert.ok(paged.top >= paged.height * 0.6, `Page Down moved a page: ${JSON.stringify(paged)}`);
    await session.pressKeys(KEY.Down);
    const lined = await sheetState();
    assert.ok(lined.top > paged.top, `Down moved on: ${lined.top} after ${paged.top}`);
    await session.pressKeys(KEY.Up);
    await session.pressKeys(KEY.PageUp);
    await session.waitFor(atTop, 'Up and Page Up to come back to the top', 5_000);

    // The focus lost (the element holding it left the page): the keys still read on.
    await session.execute('document.activeElement?.blur();');
    await session.pressKeys(KEY.End);
    await session.waitFor(atEnd, 'End to reach the end with the focus on nothing', 5_000);
    await session.pressKeys(KEY.Home, { ctrl: true });
    await session.waitFor(atTop, 'Ctrl+Home to come back to the top', 5_000);
    await session.screenshot('real-use-keys-markdown');

    // Space on the document's own card reads on; it does not open the document again.
    await session.execute(`document.querySelector('.file-card[data-path="${file}"]').focus();`);
    await session.pressKeys(KEY.Space);
    await session.waitFor(
      "const s = document.querySelector('main.content-sheet'); return s.scrollTop >= s.clientHeight * 0.6;",
      'Space on the card to scroll the document a page',
      5_000,
    );
    assert.equal(await session.execute("return document.querySelector('main.content-sheet').dataset.restoredFor;"), file, 'not opened again');
  });

  test('End reaches the true end of a 20 MB log drawn a part at a time', async () => {
    await open('big.log', '.plaintext-viewer pre');
    await session.execute("document.querySelector('main.content-sheet').focus();");
    await session.pressKeys(KEY.End);
    await session.waitFor(atEnd, 'End to reach the end of the log', 10_000);
    // After the jump the chunks around the view come once the sheet rests, and are measured as
    // they are drawn: the end is read once they are there and nothing moves any more.
    await session.waitFor(
      "const s = document.querySelector('main.content-sheet'); const first = document.querySelector('.plaintext-viewer [data-chunk]'); return !!first && s.getBoundingClientRect().top - first.getBoundingClientRect().top >= 400;",
      'the chunks above the end drawn',
      10_000,
    );
    const last = await session.waitForSteady(
      `const s = document.querySelector('main.content-sheet');
       const pre = [...document.querySelectorAll('.plaintext-viewer pre')].find((p) => p.textContent.includes('the last line of the log'));
       if (!pre) return null;
       const box = s.getBoundingClientRect();
       const r = pre.getBoundingClientRect();
       return { shown: r.bottom <= box.bottom + 2 && r.bottom > box.top, short: s.scrollHeight - s.clientHeight - s.scrollTop, height: s.scrollHeight };`,
      'the end of the log',
    );
    await session.screenshot('real-use-keys-log-end');
    assert.ok(last?.shown, `the log's last line is in view at End: ${JSON.stringify(last)}`);
    assert.ok(last.short <= 2, `the sheet stands at its end: ${last.short} px short`);
  });
});

describe('the edge strips', () => {
  test('a click on the first and the last column header sorts, not the sidebar', async () => {
    await open('wide.csv', 'table th');
    const headers = await session.execute(
      `const ths = [...document.querySelectorAll('table th')];
       const rect = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
       return { first: rect(ths[0]), last: rect(ths[ths.length - 1]), left: rect(document.querySelector('.edge-zone.left')), right: rect(document.querySelector('.edge-zone.right')) };`,
    );
    const { first, last, left, right } = headers;
    // The strips do lie over the headers' ends.
    assert.ok(first.left < left.right, `the first header starts under the left strip: ${JSON.stringify(headers)}`);
    const y = (first.top + first.bottom) / 2;
    await session.pointer([{ x: Math.max(first.left, left.left) + 4, y }, { press: 'down' }, { press: 'up' }]);
    await session.waitFor("return document.querySelectorAll('table th')[0].classList.contains('sorted');", 'the first column sorted', 5_000);
    assert.ok(await session.execute("return document.querySelector('.edge-zone.left') !== null && document.querySelector('.left-sidebar') !== null;"), 'the left sidebar is still shown');

    const lastX = Math.min(last.right, right.right) - 4;
    assert.ok(lastX > right.left, `the last header's end lies under the right strip: ${JSON.stringify(headers)}`);
    await session.pointer([{ x: lastX, y }, { press: 'down' }, { press: 'up' }]);
    await session.waitFor("const ths = document.querySelectorAll('table th'); return ths[ths.length - 1].classList.contains('sorted');", 'the last column sorted', 5_000);
    await session.screenshot('real-use-edge-strips-csv');
    // Over the sheet's bare margin the strip still toggles its sidebar.
    assert.ok(await session.execute("return document.querySelector('aside.right-sidebar') !== null;"), 'the right sidebar is still shown');
  });
});

describe('the value colours', () => {
  test('JSON values read at 4.5:1 or more on every theme', async () => {
    await open('values.json', '.rows-body .string');
    const failures = [];
    for (const theme of ['midnight', 'ember', 'parchment', 'daylight']) {
      await session.cycleThemeTo(theme); // resolves once the fade is over: the colours read are the theme's own
      const ratios = await session.execute(
        `const rgb = (text) => text.match(/[\\d.]+/g).slice(0, 3).map(Number);
         const lum = (c) => { const [r, g, b] = c.map((v) => { const s = v / 255; return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
         const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
         const bg = rgb(getComputedStyle(document.querySelector('main.content-sheet')).backgroundColor);
         const out = {};
         for (const kind of ['string', 'number', 'boolean']) out[kind] = ratio(rgb(getComputedStyle(document.querySelector('.rows-body .' + kind)).color), bg);
         return out;`,
      );
      for (const [kind, ratio] of Object.entries(ratios)) if (ratio < 4.5) failures.push(`${theme} ${kind} ${ratio.toFixed(2)}:1`);
      await session.screenshot(`real-use-json-${theme}`);
    }
    assert.deepEqual(failures, []);
  });
});

describe('lists without a select action', () => {
  test('the Keys lists of JSON and YAML are plain; the contents of Markdown stay clickable', async () => {
    const look = () =>
      session.execute(
        `const item = document.querySelector('.context-item');
         return item && { tag: item.tagName, cursor: getComputedStyle(item).cursor, background: getComputedStyle(item).backgroundColor };`,
      );
    for (const [name, selector] of [
      ['values.json', '.rows-body .string'],
      ['settings.yaml', '.yaml-viewer'],
    ]) {
      await open(name, selector);
      await session.waitFor("return document.querySelector('.context-item') !== null;", `the keys of ${name}`);
      const item = await session.execute("const r = document.querySelector('.context-item').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };");
      await session.pointer([{ x: item.x, y: item.y }, { pause: 200 }]);
      const hovered = await look();
      await session.screenshot(`real-use-plain-list-${name.split('.')[1]}`);
      assert.notEqual(hovered.cursor, 'pointer', `${name}: ${JSON.stringify(hovered)}`);
      assert.notEqual(hovered.tag, 'BUTTON', `${name}: no button`);
      assert.match(hovered.background, /rgba\(0, 0, 0, 0\)|transparent/, `${name}: no hover background`);
    }
    await open('reading.md', '.markdown-content');
    await session.waitFor("return document.querySelector('.context-item') !== null;", 'the contents of reading.md');
    assert.equal((await look()).cursor, 'pointer', 'the contents are still a list to choose from');
  });
});

describe('the open file deleted or moved', () => {
  test('a document whose folder is renamed closes, as a deleted one does', async () => {
    await open('trip/itinerary.md', '.markdown-content');
    await rename(path.join(docs, 'trip'), path.join(docs, 'journey'));
    await session.waitFor("return document.querySelector('.library-view') !== null;", 'the moved document closed', 15_000);
    await session.screenshot('real-use-moved-closed');
  });

  test('a deleted document closes; its Recently Read card says it is missing and a click removes it', async () => {
    const file = path.join(docs, 'deleted.md');
    await open('deleted.md', '.markdown-content');
    await rm(file);
    await session.waitFor("return document.querySelector('.library-view') !== null;", 'the deleted document closed', 15_000);
    const card = `.library-card[data-path="${file}"]`;
    await session.waitFor(`return document.querySelector('${card}') !== null;`, 'its card among the recent ones');
    await session.waitFor(`return document.querySelector('${card}')?.textContent.includes('File not found');`, 'the card to say the file is missing', 10_000);
    await session.screenshot('real-use-missing-card');
    await session.click(await session.find(`${card} .doc-card`));
    await session.waitFor(`return document.querySelector('${card}') === null;`, 'the card removed', 10_000);
    assert.equal(await session.execute('return document.querySelector(\'.library-view\') !== null;'), true, 'the library stays');
    // Gone for good: the next start of the library does not bring it back.
    await open('reading.md', '.markdown-content');
    await showLibrary();
    await session.waitFor(`return document.querySelector('.library-card[data-path="${path.join(docs, 'reading.md')}"]') !== null;`, 'the recent cards');
    assert.equal(await session.execute(`return document.querySelector('${card}') === null;`), true, 'still removed');
  });
});

describe('print', () => {
  test('the print page wraps long code lines and long words', async () => {
    const file = path.join(docs, 'printed.md');
    const html = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.doroze.postMessage({ cmd: 'print_document', args: { path: arguments[0], themeJson: null } })
         .then((reply) => done(typeof reply === 'string' ? JSON.parse(reply).value : reply.value), (e) => done('failed: ' + e));`,
      file,
    );
    assert.match(html, /<pre/);
    // The page as paper takes it: its own rules with its print rules in force, at a page's
    // width, drawn in a box of its own over the window.
    const measured = await session.execute(
      `const parsed = new DOMParser().parseFromString(arguments[0], 'text/html');
       const css = [...parsed.querySelectorAll('style')].map((s) => s.textContent).join('\\n');
       const probe = new CSSStyleSheet();
       probe.replaceSync(css);
       const printRules = [...probe.cssRules].filter((r) => r instanceof CSSMediaRule && r.conditionText.includes('print')).flatMap((r) => [...r.cssRules].map((x) => x.cssText));
       const screenRules = [...probe.cssRules].filter((r) => !(r instanceof CSSMediaRule)).map((x) => x.cssText);
       const host = document.createElement('div');
       host.id = 'print-probe';
       host.style.cssText = 'position:fixed;left:0;top:0;width:620px;height:900px;z-index:9999;background:#fff;overflow:auto';
       const root = host.attachShadow({ mode: 'open' });
       const style = document.createElement('style');
       style.textContent = [...screenRules, ...printRules].join('\\n').replace(/(^|[\\s,}])body\\b/g, '$1.page').replace(/(^|[\\s,}])html\\b/g, '$1.paper');
       const paper = document.createElement('div');
       paper.className = 'paper';
       const page = document.createElement('div');
       page.className = 'page';
       page.append(...[...parsed.body.childNodes].map((n) => document.importNode(n, true)));
       paper.append(page);
       root.append(style, paper);
       document.body.append(host);
       const pre = root.querySelector('pre');
       const p = [...root.querySelectorAll('p')].find((e) => e.textContent.includes('segment-'));
       return { printRules: printRules.length, preOver: pre.scrollWidth - pre.clientWidth, pOver: p ? p.scrollWidth - p.clientWidth : null, pageOver: paper.scrollWidth - paper.clientWidth };`,
      html,
    );
    await session.screenshot('real-use-print-page');
    await session.execute("document.querySelector('#print-probe')?.remove();");
    assert.ok(measured.printRules > 0, 'the page has print rules');
    assert.ok(measured.preOver <= 1, `the code block wraps: ${JSON.stringify(measured)}`);
    assert.ok(measured.pOver <= 1 && measured.pageOver <= 1, `nothing runs past the page: ${JSON.stringify(measured)}`);
  });
});

describe('smaller things', () => {
  test('after a font size change between two starts a Markdown document reopens at the reader\'s place', async () => {
    const file = path.join(docs, 'mixed.md');
    await open('mixed.md', '.markdown-content h2');
    await session.execute(
      `const s = document.querySelector('main.content-sheet'); s.scrollTop = 0.6 * (s.scrollHeight - s.clientHeight);`,
    );
    const atTop = `const s = document.querySelector('main.content-sheet');
      const box = s.getBoundingClientRect();
      const blocks = [...document.querySelectorAll('.markdown-content > *')];
      const i = blocks.findIndex((b) => b.getBoundingClientRect().bottom > box.top + 1);
      return { i, text: blocks[i]?.textContent.slice(0, 40) };`;
    const before = await session.waitForSteady(atTop, 'the block at the top');
    // The place is saved a while after the scroll, in the document's first sidecar.
    await waitForSidecar(file, (s) => s.view.scroll_position > 0, 'the place read to');
    await session.end();
    const config = JSON.parse(await readFile(home.configFile, 'utf8'));
    config.appearance.font_size = 26;
    await writeFile(home.configFile, JSON.stringify(config));
    session = await driver.newSession();
    await session.waitFor("return document.querySelector('main.content-sheet') !== null;", 'the main view');
    await session.openDocument(file, '.markdown-content h2');
    const after = await session.waitForSteady(atTop, 'the block at the top after reopening');
    await session.screenshot('real-use-font-size-reopened');
    assert.ok(Math.abs(after.i - before.i) <= 1, `the block at the top: ${JSON.stringify(before)} then ${JSON.stringify(after)}`);
  });

  test('the big title breaks between words, never inside one', async () => {
    await open('multilingual sample.txt', '.plaintext-viewer pre');
    const broken = [];
    for (const width of [745, 790, 835, 880, 1000, 1280]) {
      await session.request('POST', '/window/rect', { width, height: 900 });
      // The title is sized anew once its area reports the new width (and a sidebar that no
      // longer fits has given way): its words are read once that is over.
      const words = await session.waitForSteady(
        `const title = document.querySelector('.title-text');
         const text = title.firstChild;
         const out = [];
         for (const m of text.data.matchAll(/\\S+/g)) {
           const range = document.createRange();
           range.setStart(text, m.index);
           range.setEnd(text, m.index + m[0].length);
           const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
           if (tops.size > 1) out.push(m[0]);
         }
         return { out, size: title.style.fontSize, width: title.clientWidth, view: innerWidth };`,
        `the title at ${width} px`,
      );
      if (words.out.length > 0) broken.push(`${width}px at ${words.size}: ${words.out.join(', ')}`);
      if (width === 835) await session.screenshot('real-use-title-narrow');
    }
    await session.request('POST', '/window/rect', { width: 1280, height: 1000 });
    assert.deepEqual(broken, []);
  });

  test('right-to-left lines of plain text and cells of a CSV run right to left', async () => {
    await open('rtl.txt', '.plaintext-viewer pre');
    const lines = await session.execute(
      `const pre = document.querySelector('.plaintext-viewer pre');
       const text = pre.firstChild;
       const box = pre.getBoundingClientRect();
       const rectOf = (from, to) => { const r = document.createRange(); r.setStart(text, from); r.setEnd(text, to); return r.getBoundingClientRect(); };
       const cut = text.data.indexOf('\\n');
       const rtl = rectOf(0, cut);
       const ltr = rectOf(cut + 1, text.data.indexOf('\\n', cut + 1));
       return { rtlRightGap: box.right - rtl.right, ltrLeftGap: ltr.left - box.left };`,
    );
    await session.screenshot('real-use-rtl-text');
    assert.ok(lines.rtlRightGap < 4, `the Hebrew line stands at the right: ${JSON.stringify(lines)}`);
    assert.ok(lines.ltrLeftGap < 4, `the English line stands at the left: ${JSON.stringify(lines)}`);

    await open('rtl.csv', 'table th');
    await session.waitFor("return document.querySelector('td') !== null;", 'the rows');
    const directions = await session.execute("return [...document.querySelectorAll('td')].slice(0, 2).map((td) => getComputedStyle(td).direction);");
    await session.screenshot('real-use-rtl-csv');
    assert.deepEqual(directions, ['rtl', 'ltr']);
  });
});
