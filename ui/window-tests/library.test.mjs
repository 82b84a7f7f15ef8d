// Library navigation in the real window with a real library folder: the folder tree and its
// file events, the spotlight, pins and the library view, the right sidebar and the rail.
import assert from 'node:assert/strict';
import { mkdir, rename, rm, writeFile, appendFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeHome, settingsWith, startDisplay, startDriver } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function longGuide() {
  const sections = [];
  for (let i = 1; i <= 12; i++) {
    sections.push(`## Chapter ${i}\n`);
    for (let p = 0; p < 6; p++) sections.push(`Paragraph ${p} of chapter ${i}. ${'The reader keeps its place. '.repeat(12)}\n`);
  }
  return `# Reading Guide\n\n${sections.join('\n')}`;
}

const card = (file) => `.file-tree .file-card[data-path="${file}"]`;
const row = (folder) => `.file-tree .folder-row[data-path="${folder}"]`;
const exists = (css) => `return !!document.querySelector(${JSON.stringify(css)});`;
const titleIs = (text) => `return document.querySelector('.title-text')?.textContent === ${JSON.stringify(text)};`;

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

describe('a library folder', () => {
  let home;
  let driver;
  let session;
  let lib;

  before(async () => {
    home = await makeHome();
    lib = path.join(home.home, 'Library');
    await mkdir(path.join(lib, 'guide'), { recursive: true });
    await mkdir(path.join(lib, 'notes'), { recursive: true });
    await mkdir(path.join(lib, 'readings'), { recursive: true });
    await writeFile(path.join(lib, 'guide', 'readme.md'), longGuide());
    await writeFile(path.join(lib, 'guide', 'Reading.txt'), 'Plain words to read.\n');
    await writeFile(path.join(lib, 'notes', 'plan.md'), '# Plan\n\nFirst the cards, then the rail.\n');
    await writeFile(path.join(lib, 'notes', 'broken.json'), '{"open": [1, 2');
    await writeFile(path.join(lib, 'readings', 'list.csv'), 'title,author\nA,B\n');
    await mkdir(home.configDir, { recursive: true });
    await writeFile(home.configFile, JSON.stringify(settingsWith([lib]), null, 2));
    await home.windowSize(1200, 800);
    driver = await startDriver(display.display, home);
    session = await driver.newSession();
  });

  after(async () => {
    await session?.end().catch(() => {});
    await driver?.stop();
    await home?.remove();
  });

  test('the tree shows the folder; rows expand and files are covers', async () => {
    await session.waitFor(exists(row(lib)), 'the library root row');
    // The welcome document's folder joined the directories at start.
    await session.waitFor("return document.querySelector('.sidebar-section .section-count')?.textContent === '2';", 'two roots');
    await session.click(await session.find(row(lib)));
    await session.waitFor(exists(row(path.join(lib, 'guide'))), 'the guide folder');
    await session.click(await session.find(row(path.join(lib, 'guide'))));
    await session.waitFor(exists(card(path.join(lib, 'guide', 'readme.md'))), 'the readme card');
    const titles = await session.execute("return [...document.querySelectorAll('.file-card .file-title')].map((e) => e.textContent);");
    assert.deepEqual(titles, ['Reading', 'readme']); // in the bytes' order
    await sleep(300);
    await session.screenshot('library-1-tree');
  });

  test('a new file shows in the tree without a reload; a rename updates it', async () => {
    const guide = path.join(lib, 'guide');
    await session.execute('window.__sameLoad = true;');
    await writeFile(path.join(guide, 'fresh.md'), '# Fresh\n');
    await session.waitFor(exists(card(path.join(guide, 'fresh.md'))), 'the new file', 30_000);
    await rename(path.join(guide, 'fresh.md'), path.join(guide, 'renamed.md'));
    const renamed = JSON.stringify(card(path.join(guide, 'renamed.md')));
    const fresh = JSON.stringify(card(path.join(guide, 'fresh.md')));
    await session.waitFor(`return !!document.querySelector(${renamed}) && !document.querySelector(${fresh});`, 'the renamed file', 30_000);
    assert.equal(await session.execute('return window.__sameLoad;'), true, 'the page was not reloaded');
    await rm(path.join(guide, 'renamed.md'));
    await session.waitFor(`return !document.querySelector(${JSON.stringify(card(path.join(guide, 'renamed.md')))});`, 'the removed file', 30_000);
  });

  test('the hover preview shows after resting on a card', async () => {
    const box = await session.execute(`return document.querySelector(${JSON.stringify(card(path.join(lib, 'guide', 'Reading.txt')))}).getBoundingClientRect().toJSON();`);
    await session.pointer([{ x: box.x + 30, y: box.y + 60 }]);
    await session.waitFor("return document.querySelector('.file-hover-preview .preview-name')?.textContent === 'Reading.txt';", 'the preview');
    const place = await session.execute("const s = document.querySelector('.file-hover-preview').style; return [s.left, s.top];");
    assert.deepEqual(place, [`${Math.round(box.x + 30) + 16}px`, `${Math.round(box.y + 60) - 60}px`]);
    await session.screenshot('library-2-hover-preview');
    await session.pointer([{ x: 700, y: 400 }]);
    await session.waitFor("return !document.querySelector('.file-hover-preview');", 'the preview to go');
  });

  test('typing in the spotlight filters the tree, and Enter opens the file', async () => {
    const input = await session.find('.spotlight-input');
    await session.click(input);
    await session.type(input, 'plan');
    await session.waitFor("return document.querySelectorAll('.spotlight-result').length === 1;", 'one result');
    // The tree keeps only the folders on the way to plan.md; the notes folder is collapsed.
    await session.waitFor(`return !document.querySelector(${JSON.stringify(row(path.join(lib, 'guide')))}) && !!document.querySelector(${JSON.stringify(row(path.join(lib, 'notes')))});`, 'the filtered tree');
    await session.screenshot('library-3-spotlight');
    await session.pressKeys('\uE007'); // Enter
    await session.waitFor(titleIs('plan'), 'plan.md open');
    assert.equal(await session.execute("return document.querySelector('.spotlight-input').value;"), '');
    assert.equal(await session.execute('return document.activeElement?.classList.contains("spotlight-input");'), false);
  });

  test('a file that does not parse leaves the document shown', async () => {
    const input = await session.find('.spotlight-input');
    await session.click(input);
    await session.type(input, 'broken');
    await session.waitFor("return document.querySelectorAll('.spotlight-result').length === 1;", 'the broken file');
    await session.pressKeys('\uE007');
    await session.waitFor("return document.querySelector('.spotlight-input').value === '';", 'the field emptied');
    await sleep(500);
    assert.equal(await session.execute(titleIs('plan')), true);
  });

  test('pinning a card in the tree shows it in the library view', async () => {
    const readme = path.join(lib, 'guide', 'readme.md');
    await session.click(await session.find(`${card(readme)} .pin-corner`));
    await session.waitFor(exists(`${card(readme)} .pin-corner.pinned`), 'the pinned corner');
    assert.equal(await session.execute(titleIs('plan')), true, 'the pin did not open the file');
    await session.click(await session.find('.library-button'));
    await session.waitFor(exists(`.reading-list .library-card[data-path="${readme}"]`), 'the reading list');
    const recent = await session.execute("return [...document.querySelectorAll('.recent .library-card')].map((e) => e.dataset.path);");
    assert.ok(recent.includes(path.join(lib, 'notes', 'plan.md')), recent.join(', '));
    assert.ok(!recent.includes(path.join(lib, 'notes', 'broken.json')), 'a failed opening is not recorded');
    await sleep(300);
    await session.screenshot('library-4-library-view');
  });

  test('the right sidebar lists the headings; its card turns over', async () => {
    await session.click(await session.find(card(path.join(lib, 'guide', 'readme.md'))));
    await session.waitFor(titleIs('readme'), 'the readme');
    await session.waitFor("return document.querySelectorAll('.context-item').length === 13;", 'the table of contents');
    assert.equal(await session.execute("return !!document.querySelector('.context-filter');"), true, 'more than 8 items have a filter');
    const filter = await session.find('.context-filter input');
    await session.type(filter, 'CHAPTER 1');
    await session.waitFor("return document.querySelectorAll('.context-item').length === 4;", 'chapters 1, 10, 11, 12');
    await sleep(300);
    await session.screenshot('library-5-right-sidebar');
    await session.click(await session.find('.flip-card'));
    await session.waitFor(exists('.flip-card.flipped'), 'the card turned');
    await sleep(700);
    await session.screenshot('library-6-card-back');
    await session.click(await session.find('.flip-card'));
  });

  test('the rail scrolls the document', async () => {
    await session.pressKeys('\\', { ctrl: true, shift: true });
    await session.waitFor(exists('.right-rail .rail-track'), 'the rail');
    // A first scroll event gives the context its way to scroll the sheet.
    await session.execute("const s = document.querySelector('.content-sheet'); s.scrollTop = 1; s.dispatchEvent(new Event('scroll'));");
    await sleep(200);
    const track = await session.execute("return document.querySelector('.rail-track').getBoundingClientRect().toJSON();");
    const strip = await session.execute("return document.querySelector('.rail-strip').getBoundingClientRect().toJSON();");
    const x = strip.x + strip.width / 2;
    await session.pointer([{ x: x - 12, y: track.y + track.height / 2 }, { x: x - 10, y: track.y + track.height / 2, duration: 50 }]);
    await session.waitFor("return document.querySelectorAll('.rail-label').length > 0;", 'the labels');
    await sleep(400);
    await session.screenshot('library-7-rail-hover');
    await session.pointer([{ x, y: track.y + track.height / 2, press: 'down' }, { press: 'up' }]);
    const middle = await session.waitFor(
      "const s = document.querySelector('.content-sheet'); const f = s.scrollTop / (s.scrollHeight - s.clientHeight); return f > 0.45 && f < 0.55 ? f : 0;",
      'the middle of the document',
      10_000,
    );
    assert.ok(middle > 0.45);
    // Dragging the handle to the bottom scrolls to the end at once. The click may still be
    // moving the sheet when the middle is reached: the handle is taken where it comes to rest.
    const handle = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const sheet = document.querySelector('.content-sheet');
       const place = () => JSON.stringify([sheet.scrollTop, document.querySelector('.rail-handle').getBoundingClientRect()]);
       let last = place();
       let still = 0;
       const tick = () => {
         const now = place();
         still = now === last ? still + 1 : 0;
         last = now;
         if (still >= 3) done(document.querySelector('.rail-handle').getBoundingClientRect().toJSON());
         else requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
    );
    const hx = handle.x + handle.width / 2;
    await session.pointer([
      { x: hx, y: handle.y + handle.height / 2, press: 'down' },
      { x: hx, y: track.y + track.height + 40, duration: 100 },
      { press: 'up' },
    ]);
    await session.waitFor("const s = document.querySelector('.content-sheet'); return s.scrollTop + s.clientHeight >= s.scrollHeight - 2;", 'the end', 10_000);
    await sleep(300);
    await session.screenshot('library-8-rail-end');
    await session.pressKeys('\\', { ctrl: true, shift: true });
  });

  test('the open document reloads when it changes and closes when it is removed', async () => {
    const readme = path.join(lib, 'guide', 'readme.md');
    await appendFile(readme, '\n## Appendix\n\nAdded on disk.\n');
    await session.waitFor("return [...document.querySelectorAll('.markdown-viewer h2')].some((e) => e.textContent === 'Appendix');", 'the reloaded content', 30_000);
    await rm(readme);
    await session.waitFor(exists('.library-view'), 'the library view', 30_000);
    await session.waitFor(`return !document.querySelector(${JSON.stringify(card(readme))});`, 'the card gone');
  });
});
