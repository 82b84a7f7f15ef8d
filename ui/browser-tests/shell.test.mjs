import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openApp, startBrowser, startHost } from './harness.mjs';

let host;
let browser;

before(async () => {
  host = await startHost();
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the page loads from the test host with its three files and the onboarding screen\'s chunks', async () => {
  const { page, requests } = await openApp(browser, host);
  assert.equal(await page.title(), 'Doroze');
  // The settings answered: the loading screen gave way to onboarding, in the system's theme.
  await page.waitForSelector('#app .onboarding[data-theme="parchment"]', { timeout: 30_000 });
  const files = requests
    .filter((url) => url.startsWith(host.url) && !new URL(url).pathname.startsWith('/__'))
    .map((url) => new URL(url).pathname);
  assert.equal(files[0], '/');
  assert.deepEqual(
    files.filter((f) => /^\/assets\/index-/.test(f)).map((f) => f.replace(/-[\w-]{8}\./, '.')),
    ['/assets/index.js', '/assets/index.css'],
  );
  // Beyond those, only what onboarding shows: its own chunk and the pieces it shares (the theme
  // cards, icons), never the main view's later pieces.
  const chunks = files.slice(1).filter((f) => !/^\/assets\/index-/.test(f));
  assert.ok(chunks.some((f) => f.startsWith('/assets/Onboarding-')), files.join(', '));
  for (const chunk of chunks) assert.match(chunk, /^\/assets\/(Onboarding|ThemeCard|\w+Icon)-[\w-]{8}\.(js|css)$/);
  // Only the web-font service's stylesheet is asked for elsewhere (and never resolves here).
  const elsewhere = requests.filter((url) => !url.startsWith(host.url));
  assert.deepEqual(elsewhere.map((url) => new URL(url).host), ['fonts.googleapis.com']);
  await page.close();
});

test('a command makes the round trip through the gate and the doubles', async () => {
  const { page } = await openApp(browser, host);
  await page.waitForFunction(() => '__dorozeBridge' in window);
  const answers = await page.evaluate(async () => {
    const bridge = window.__dorozeBridge;
    const settle = (p) => p.then((value) => ({ ok: value }), (error) => ({ error: error instanceof Error ? 'Error' : error }));
    return {
      version: await settle(bridge.invoke('plugin:app|version')),
      refused: await settle(bridge.invoke('plugin:window|close')),
      size: await settle(bridge.invoke('plugin:window|set_size', { label: 'main', width: 800, height: 700 })),
      inner: await settle(bridge.invoke('plugin:window|inner_size', { label: 'main' })),
    };
  });
  assert.deepEqual(answers, {
    version: { ok: '1.0.1' },
    refused: { error: 'Command plugin:window|close not allowed by ACL' },
    size: { ok: null },
    inner: { ok: { width: 800, height: 700 } },
  });
  await page.close();
});

test('events reach the page in the order they were emitted', async () => {
  const { page } = await openApp(browser, host);
  await page.waitForFunction(() => '__dorozeBridge' in window);
  await page.evaluate(async () => {
    window.received = [];
    await window.__dorozeBridge.listen('file_event', (event) => window.received.push(event.payload));
  });
  for (const path of ['/a.md', '/b.md', '/c.md']) {
    const emitted = await host.post('/__test/emit', { event: 'file_event', payload: { kind: 'Created', path } });
    assert.equal(emitted.status, 200);
  }
  await page.waitForFunction(() => window.received.length === 3, undefined, { timeout: 30_000 });
  assert.deepEqual(
    await page.evaluate(() => window.received.map((p) => p.path)),
    ['/a.md', '/b.md', '/c.md'],
  );
  await page.close();
});
