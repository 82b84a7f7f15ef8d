// The words the real window shows name this platform's keys and places: the help document's
// shortcuts, the Share popover's reveal row and the Add Source popover's folder row.
import assert from 'node:assert/strict';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What another platform would say: its modifier key, its file manager, the machine's name.
const ELSEWHERE = /\bCmd\b|⌘|\bFinder\b|\bExplorer\b|\bMac\b|macOS/;

let display;
let home;
let driver;
let session;

/** Where `name` was written under `folder`, searched breadth first. */
async function findFile(folder, name) {
  const queue = [folder];
  while (queue.length > 0) {
    const dir = queue.shift();
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      if (entry.name === name) return path.join(dir, name);
      if (entry.isDirectory()) queue.push(path.join(dir, entry.name));
    }
  }
  return null;
}

const shownText = () => session.execute('return document.body.innerText;');

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  const docs = path.join(home.home, 'docs');
  await mkdir(docs, { recursive: true });
  await writeFile(path.join(docs, 'notes.md'), '# Notes\n\nA note.\n');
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

test('the help document lists Ctrl shortcuts and names no other platform\'s keys', async () => {
  const guide = await findFile(home.home, 'Doroze Help Guide.md');
  assert.ok(guide, 'the help document was written beside the welcome document');
  await session.openDocument(guide, '.markdown-viewer table');
  const shortcuts = await session.execute(`
    const heading = [...document.querySelectorAll('.markdown-viewer h2')].find((h) => h.textContent === 'Keyboard Shortcuts');
    let table = heading.nextElementSibling;
    while (table && !table.querySelector('table')) table = table.nextElementSibling;
    table.scrollIntoView({ block: 'center' });
    return [...table.querySelectorAll('tbody tr')].map((row) => [...row.cells].map((cell) => cell.textContent));`);
  assert.deepEqual(shortcuts, [
    ['Ctrl + ,', 'Open Settings'],
    ['Ctrl + F', 'Focus search bar'],
    ['Ctrl + [', 'Toggle left sidebar'],
    ['Ctrl + ]', 'Toggle right sidebar'],
    ['Escape', 'Close Settings / clear search'],
  ]);
  const settings = await session.execute(
    "return [...document.querySelectorAll('.markdown-viewer p')].find((p) => p.textContent.startsWith('Open Settings'))?.textContent;",
  );
  assert.equal(settings, 'Open Settings by clicking the gear icon in the bottom bar, or press Ctrl+,.');
  const body = await session.execute("return document.querySelector('.markdown-viewer').innerText;");
  // The one mention left is the vibrancy row, which says that it is another platform's feature.
  assert.deepEqual(
    body.split('\n').filter((line) => ELSEWHERE.test(line)),
    ['Vibrancy — a translucent window background (macOS); the board opacity sets how much of the desktop shows through'],
  );
  await sleep(300);
  await session.screenshot('words-1-help-shortcuts');
});

test('the Share popover shows "Show in folder"', async () => {
  const notes = path.join(home.home, 'docs', 'notes.md');
  await session.openDocument(notes, '.markdown-viewer p');
  await session.click(await session.find('button[title="Share"]'));
  await session.waitFor("return document.querySelector('.export-popover [data-action=\"reveal\"]') !== null;", 'the Share popover');
  await session.waitForRest('.export-popover', 'the Share popover'); // it slides in
  const rows = await session.execute("return [...document.querySelectorAll('.export-popover [data-action]')].map((r) => r.textContent.trim());");
  assert.deepEqual(rows, ['Print', 'Export HTML', 'Export ePub', 'Export .doroze', 'Show in folder']);
  assert.doesNotMatch(await shownText(), ELSEWHERE);
  await session.screenshot('words-2-share');
  await session.pressKeys('\uE00C'); // Escape
  await session.waitFor("return !document.querySelector('.export-popover');", 'the Share popover to close');
});

test('the Add Source popover offers "Add a folder from this computer"', async () => {
  await session.click(await session.find('.left-sidebar .add-source'));
  await session.waitFor("return document.querySelector('.add-source-popover [data-source=\"local\"]') !== null;", 'the Add Source popover');
  await session.waitForRest('.add-source-popover', 'the Add Source popover');
  const local = await session.execute(
    "const row = document.querySelector('.add-source-popover [data-source=\"local\"]'); return [row.querySelector('.source-label').textContent, row.querySelector('.source-description').textContent];",
  );
  assert.deepEqual(local, ['Local Directory', 'Add a folder from this computer']);
  assert.doesNotMatch(await shownText(), ELSEWHERE);
  await session.screenshot('words-3-add-source');
});
