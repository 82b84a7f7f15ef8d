// The library view, the spotlight, the sidebar's sections and the right sidebar's footer in
// Chromium against the test host, with a library folder in the host's HOME.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, startBrowser, startHost } from './harness.mjs';

const screenshots = path.resolve(process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build'), 'screenshots');

let host;
let browser;
let page;
let lib;

const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__dorozeBridge.invoke(c, a), [cmd, args]);
const settings = () => invoke('get_settings');

before(async () => {
  host = await startHost();
  browser = await startBrowser();
  await mkdir(screenshots, { recursive: true });
  lib = path.join(host.home, 'Library');
  await mkdir(path.join(lib, 'docs', 'readings'), { recursive: true });
  for (let i = 1; i <= 7; i++) await writeFile(path.join(lib, 'docs', `doc${i}.md`), `# Document ${i}\n`);
  await writeFile(path.join(lib, 'docs', 'readings', 'readme.md'), '# Readme\n');
  await writeFile(path.join(lib, 'docs', 'Reading.txt'), 'text\n');
  ({ page } = await openApp(browser, host));
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.waitForFunction(() => '__dorozeBridge' in window);
  const config = await settings();
  await invoke('update_settings', { newConfig: { ...config, onboarded: true, directories: [{ path: lib, enabled_formats: null }] } });
  // Seven documents read, the first one first.
  for (let i = 1; i <= 7; i++) await invoke('record_file_open', { path: path.join(lib, 'docs', `doc${i}.md`) });
  await page.reload();
  await page.waitForSelector(`.folder-row[data-path="${lib}"]`, { timeout: 30_000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('seven recent documents show six cards and "+1 more"; then all seven and "Show Less"', async () => {
  await page.locator('.library-button').click();
  await page.waitForFunction(() => document.querySelectorAll('.recent .library-card').length === 6);
  assert.equal(await page.locator('.show-more .text').textContent(), '+1 more');
  assert.equal(await page.locator('.show-more .sign').textContent(), '+');
  assert.equal(await page.locator('.reading-list').count(), 0, 'no reading list without pins');
  await page.locator('.show-more').click();
  await page.waitForFunction(() => document.querySelectorAll('.recent .library-card').length === 7);
  assert.equal(await page.locator('.show-more .text').textContent(), 'Show Less');
  await page.screenshot({ path: path.join(screenshots, 'browser-library-view.png') });
});

test('pinning a recent card adds it to the reading list; unpinning takes it out', async () => {
  const doc = path.join(lib, 'docs', 'doc7.md');
  const corner = page.locator(`.recent .library-card[data-path="${doc}"] .bookmark-corner`);
  await corner.click();
  await page.waitForSelector(`.reading-list .library-card[data-path="${doc}"]`);
  assert.equal(await corner.getAttribute('aria-pressed'), 'true');
  assert.equal(await page.locator('.title-text').textContent(), 'Library', 'the pin opened nothing');
  await page.locator(`.reading-list .library-card[data-path="${doc}"] .bookmark-corner`).click();
  await page.waitForSelector('.reading-list', { state: 'detached' });
});

test('the spotlight: files only, keys, Escape and the shared filter', async () => {
  const input = page.locator('.spotlight-input');
  await input.click();
  await input.fill('  READ ');
  await page.waitForSelector('.spotlight-result');
  // Folders never appear, even the matching "readings".
  assert.deepEqual(await page.locator('.spotlight-result .result-name').allTextContents(), ['readme.md', 'Reading.txt']);
  await input.press('ArrowUp');
  assert.equal(await page.locator('.spotlight-result.selected .result-name').textContent(), 'readme.md');
  await input.press('ArrowDown');
  await input.press('ArrowDown');
  assert.equal(await page.locator('.spotlight-result.selected .result-name').textContent(), 'Reading.txt');
  // The tree is filtered by the text as typed: with spaces around it, nothing matches.
  assert.equal(await page.locator('.file-tree .no-matches').count(), 1);
  await input.fill('doc');
  await page.waitForFunction(() => document.querySelectorAll('.spotlight-result').length === 7);
  assert.equal(await page.locator('.spotlight-result.selected .result-name').textContent(), 'doc1.md', 'a new query selects the first');
  await page.screenshot({ path: path.join(screenshots, 'browser-spotlight.png') });
  await input.press('Escape');
  assert.equal(await input.inputValue(), '');
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('spotlight-input')), false);

  // Ctrl+K brings the field back; a mouse-down on a result opens it and empties the field.
  await page.keyboard.press('Control+k');
  await input.pressSequentially('doc3');
  await page.locator('.spotlight-result').first().dispatchEvent('mousedown');
  await page.waitForFunction(() => document.querySelector('.title-text')?.textContent === 'doc3');
  assert.equal(await input.inputValue(), '');
});

test('collapsing "Directories" is stored in the settings', async () => {
  const before = (await settings()).sidebar_sections;
  await page.locator('.section-header', { hasText: 'Directories' }).click();
  await page.waitForSelector('.sidebar-section .file-tree', { state: 'detached' });
  await page.waitForFunction(async () => (await window.__dorozeBridge.invoke('get_settings')).sidebar_sections?.directories_collapsed === true);
  const stored = (await settings()).sidebar_sections;
  assert.deepEqual(stored, { ...before, directories_collapsed: true }, 'one flag inverted, the others carried');
  await page.locator('.section-header', { hasText: 'Directories' }).click();
  await page.waitForSelector('.sidebar-section .file-tree');
});

test('the footer of the right sidebar: 2 px does nothing, 100 px up stores 300, below 200 springs back', async () => {
  // doc3.md, opened from the spotlight above, lists its heading above the footer.
  assert.equal(await page.locator('.title-text').textContent(), 'doc3');
  await page.waitForSelector('.context-item');
  const footer = () => page.locator('.context-footer').evaluate((e) => e.getBoundingClientRect().height);
  const start = await footer();
  const drag = async (dy, check) => {
    const handle = await page.locator('.footer-handle').boundingBox();
    const x = handle.x + handle.width / 2;
    const y = handle.y + handle.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + dy / 2);
    await page.mouse.move(x, y + dy);
    if (check) await check();
    await page.mouse.up();
  };
  const stored = (await settings()).layout.sidebar_footer_height;
  assert.equal(start, Math.max(200, stored ?? 260));
  await drag(-2);
  assert.equal(await footer(), start);
  assert.equal((await settings()).layout.sidebar_footer_height, stored);
  await drag(start - 300); // up to 300
  await page.waitForFunction(async () => (await window.__dorozeBridge.invoke('get_settings')).layout.sidebar_footer_height === 300);
  assert.equal(await footer(), 300);
  await drag(170, async () => assert.equal(await footer(), 130)); // down to 130 while dragging
  await page.waitForFunction(async () => (await window.__dorozeBridge.invoke('get_settings')).layout.sidebar_footer_height === 130);
  assert.equal(await footer(), 200);
  await page.screenshot({ path: path.join(screenshots, 'browser-right-sidebar-footer.png') });
});
