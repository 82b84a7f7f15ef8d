// Onboarding and the main view's controls in Chromium against the test host, whose desktop
// doubles answer the folder dialog and record the window's size requests.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, startBrowser, startHost } from './harness.mjs';

const screenshots = path.resolve(process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build'), 'screenshots');

let host;
let browser;
let page;

before(async () => {
  host = await startHost();
  browser = await startBrowser();
  await mkdir(screenshots, { recursive: true });
  ({ page } = await openApp(browser, host));
  await page.setViewportSize({ width: 1200, height: 800 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const settings = () => page.evaluate(() => window.__dorozeBridge.invoke('get_settings'));

test('folders from the dialog are listed once and stored by "Done"', async () => {
  await page.waitForSelector('.onboarding');
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByRole('button', { name: 'Continue' }).click();
  assert.equal(await page.getByRole('button', { name: 'Done' }).isDisabled(), true);

  await host.post('/__test/script', { service: 'dialog.open', answers: [{ ok: ['/srv/notes', '/Users/ann/Books'] }, { ok: '/srv/notes' }, { ok: null }] });
  for (let i = 0; i < 3; i++) await page.getByRole('button', { name: 'Browse...' }).click();
  await page.waitForFunction(() => document.querySelectorAll('.folder-pill').length === 2);
  assert.deepEqual(await page.locator('.folder-path').allTextContents(), ['/srv/notes', '~/Books']);
  await page.waitForTimeout(500); // the screens slide over 0.4 s
  await page.screenshot({ path: path.join(screenshots, 'chromium-onboarding-folders.png') });

  await page.getByRole('button', { name: 'Done' }).click();
  await page.waitForSelector('.app-layout');
  const stored = await settings();
  assert.equal(stored.onboarded, true);
  assert.deepEqual(
    stored.directories.map((d) => d.path).slice(-2),
    ['/srv/notes', '/Users/ann/Books'],
  );
  // The window grows to 1200x800 in steps and is centred last (the main view shows meanwhile).
  const windowCalls = async () =>
    (await (await fetch(new URL('/__test/calls', host.url), { headers: { 'X-Doroze-Token': host.token } })).json()).filter(
      (c) => c.service.startsWith('window.'),
    );
  let calls = [];
  for (let i = 0; i < 300 && calls.at(-1)?.service !== 'window.center'; i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    calls = await windowCalls();
  }
  const sizes = calls.filter((c) => c.service === 'window.set_size').map((c) => c.request);
  assert.ok(sizes.length > 1, JSON.stringify(sizes));
  assert.deepEqual(sizes.at(-1), { width: 1200, height: 800 });
});

test('the welcome document, its footer and the copy button', async () => {
  await page.waitForFunction(() => document.querySelector('.title-text')?.textContent === 'Welcome to Doroze');
  assert.equal(await page.locator('.sheet-footer .crumb.last').textContent(), 'Welcome to Doroze.md');
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.url });
  await page.locator('.sheet-footer .copy').click();
  await page.waitForSelector('.sheet-footer .copy[title="Copied!"]');
  assert.match(await page.evaluate(() => navigator.clipboard.readText()), /Documents\/Raridar\/Welcome to Doroze\.md$/);
  await page.screenshot({ path: path.join(screenshots, 'chromium-main-welcome.png') });
});

test('a resizer writes the settings once, on release, and only past 4 px', async () => {
  const resizer = page.locator('.sidebar-resizer.left');
  const box = await resizer.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + 200;
  const before = (await settings()).layout.left_sidebar_width;

  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 3, y);
  await page.mouse.up();
  assert.equal((await settings()).layout.left_sidebar_width, before);

  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 250, y);
  await page.mouse.move(x + 500, y);
  assert.equal(await page.locator('.left-sidebar').evaluate((e) => e.getBoundingClientRect().width), 400);
  assert.equal((await settings()).layout.left_sidebar_width, before, 'nothing is written while dragging');
  await page.mouse.up();
  await page.waitForFunction(
    async () => (await window.__dorozeBridge.invoke('get_settings')).layout.left_sidebar_width === 400,
  );
});

test('Escape closes the settings view; the title follows the scroll', async () => {
  await page.getByRole('button', { name: 'Settings' }).click();
  await page.waitForSelector('.app-layout.settings-open');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.app-layout:not(.settings-open)');

  await page.locator('.content-sheet').evaluate((sheet) => {
    sheet.scrollTop = 45;
    sheet.dispatchEvent(new Event('scroll'));
  });
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.title-area')).opacity === '0.5');
  assert.equal(await page.locator('.small-title-bar').evaluate((e) => e.style.opacity), '0.375');
});
