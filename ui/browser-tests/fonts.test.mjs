// The page's fonts in Chromium against the test host: the first paint never waits for the
// web-font service, and every font stack is one the system can answer at once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startBrowser, startHost, startOnboardedHost } from './harness.mjs';

let host;
let browser;

before(async () => {
  host = await startOnboardedHost();
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the main view paints while the web-font service never answers', async () => {
  const page = await browser.context.newPage();
  const held = [];
  // Asked for and never answered, as on a network that swallows the request.
  await page.route('https://fonts.googleapis.com/**', (route) => held.push(route));
  // The page's load event waits for every stylesheet, that one too; the paint does not.
  await page.goto(`${host.url}__login?token=${host.token}`, { waitUntil: 'commit' });
  await page.waitForFunction(() => performance.getEntriesByName('doroze:main-painted').length > 0, null, { timeout: 30_000 });
  assert.ok(await page.$('.markdown-viewer .markdown-content h2'), 'the welcome document is drawn');
  // Asked for once the main view has painted, not before.
  for (let i = 0; i < 200 && held.length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 25));
  assert.equal(held.length, 1, 'the faces were asked for');
  // Still waiting, the stylesheet applies to no medium on screen, so nothing waits for it.
  assert.equal(await page.$eval('link[href^="https://fonts.googleapis.com/"]', (link) => link.media), 'print');
  await Promise.all(held.map((route) => route.abort()));
  await page.close();
});

test('onboarding, the first screen of a first start, asks for the faces once it is up', async () => {
  const fresh = await startHost();
  const page = await browser.context.newPage();
  const asked = [];
  await page.route('https://fonts.googleapis.com/**', (route) => (asked.push(route.request().url()), route.abort()));
  try {
    await page.goto(`${fresh.url}__login?token=${fresh.token}`);
    await page.waitForSelector('.onboarding .brand');
    await page.waitForFunction(() => !!document.querySelector('link[href^="https://fonts.googleapis.com/"]'), null, { timeout: 10_000 });
    for (let i = 0; i < 200 && asked.length === 0; i++) await new Promise((resolve) => setTimeout(resolve, 25));
    assert.equal(asked.length, 1);
  } finally {
    await page.close();
    await fresh.stop();
  }
});

test('every font stack of the page is its face and a generic family, nothing between', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${host.url}__login?token=${host.token}`);
  await page.waitForFunction(() => performance.getEntriesByName('doroze:main-painted').length > 0, null, { timeout: 30_000 });
  // Every family the page's own stylesheets name (the root's tokens and each rule).
  const stacks = await page.evaluate(() => {
    const found = [];
    const visit = (rules) => {
      for (const rule of rules) {
        if (rule.cssRules) visit(rule.cssRules);
        if (!rule.style) continue;
        for (const name of rule.style) {
          if (name === 'font-family' || name.startsWith('--font-')) found.push(rule.style.getPropertyValue(name).trim());
        }
      }
    };
    for (const sheet of document.styleSheets) {
      if (sheet.href && !sheet.href.startsWith(location.origin)) continue;
      visit(sheet.cssRules);
    }
    return found;
  });
  assert.ok(stacks.length >= 4, stacks.join(' | '));
  const generic = /^(serif|sans-serif|monospace|cursive|fantasy|system-ui|inherit)$/;
  for (const stack of stacks) {
    if (stack.startsWith('var(')) continue;
    const families = stack.split(',').map((f) => f.trim());
    assert.ok(families.length <= 2 && generic.test(families.at(-1)), `a stack the system answers at once: ${stack}`);
  }
  await page.close();
});
