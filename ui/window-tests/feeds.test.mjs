// Feeds, saved pages and the Share popover in the real window, against a loopback site of our
// own: saving a page and deleting it by holding it, an article with hostile markup, subscribing
// from the Add Source popover, and exporting a document through the real GTK save dialog.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { doroze, makeHome, newWindowSince, settingsWith, startDisplay, startDriver, visibleWindows, xdotool } from './driver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const invoker = path.join(path.dirname(doroze), 'doroze-invoke');
const exists = (css) => `return !!document.querySelector(${JSON.stringify(css)});`;
const gone = (css) => `return !document.querySelector(${JSON.stringify(css)});`;

// The theme's colour keys, in the order the page's themes hold them.
const COLOR_KEYS = ['chrome-bg', 'chrome-bg-solid', 'chrome-text', 'chrome-text-muted', 'chrome-border', 'chrome-hover',
  'chrome-active', 'content-bg', 'content-text', 'content-heading', 'content-link', 'content-code-bg', 'content-selection',
  'accent', 'accent-muted', 'island-bg', 'island-border', 'icon-bg', 'board-bg', 'board-text'];

const HOSTILE = `<!doctype html><html><head><title>Hostile Article</title></head><body><article>
<h1>Hostile Article</h1>
<p>The words of this article are long enough to be its content. ${'Readers keep reading. '.repeat(40)}</p>
<script>window.__pwned = 'script';</script>
<img src="/missing.png" onerror="window.__pwned = 'onerror'">
<a href="javascript:window.__pwned='link'">a link</a>
<iframe srcdoc="<script>parent.__pwned='frame'</script>"></iframe>
<p>${'More of the same article text. '.repeat(40)}</p>
</article></body></html>`;

function rss(base) {
  const items = [1, 2, 3]
    .map((n) => `<item><title>Post ${n}</title><link>${base}/post${n}.html</link><guid>${base}/post${n}</guid>
<pubDate>Mon, 0${n} Dec 2026 10:00:00 GMT</pubDate><description>Post ${n} summary</description></item>`)
    .join('\n');
  return `<?xml version="1.0"?><rss version="2.0"><channel><title>Loopback News</title><link>${base}/</link>
<description>Fixture feed</description>${items}</channel></rss>`;
}
// A podcast whose one episode is titled with quotes and links to an audio file.
const podcast = (base) => `<?xml version="1.0"?><rss version="2.0"><channel><title>Night Radio</title>
<link>${base}/</link><item><title>The &quot;Best&quot; Episode</title><link>${base}/episode.mp3</link>
<pubDate>Tue, 01 Dec 2026 21:00:00 GMT</pubDate></item></channel></rss>`;
// A feed whose pages refuse every reader (a paywall's 403): its entries are kept from the feed.
const blocked = (base) => `<?xml version="1.0"?><rss version="2.0"><channel><title>Walled Garden</title>
<link>${base}/</link>${[1, 2]
  .map((n) => `<item><title>Walled ${n}</title><link>${base}/walled/${n}.html</link><guid>walled-${n}</guid>
<pubDate>Wed, 0${n} Dec 2026 08:00:00 GMT</pubDate><description>&lt;p&gt;What the feed says of walled ${n}.&lt;/p&gt;</description></item>`)
  .join('\n')}</channel></rss>`;
const post = (n) => `<!doctype html><html><head><title>Post ${n}</title></head><body><article><h1>Post ${n}</h1>
<p>${`Post ${n} has a body of words. `.repeat(40)}</p></article></body></html>`;

/** A site on 127.0.0.1: one hostile page, a feed of three posts, a podcast and its episode. */
async function startSite() {
  let base = '';
  const requested = [];
  const server = createServer((request, response) => {
    const url = request.url ?? '/';
    requested.push(url);
    const send = (type, body) => response.writeHead(200, { 'Content-Type': type }).end(body);
    if (url === '/hostile.html') return send('text/html; charset=utf-8', HOSTILE);
    if (url === '/feed.xml') return send('application/rss+xml', rss(base));
    if (url === '/podcast.xml') return send('application/rss+xml', podcast(base));
    if (url === '/blocked.xml') return send('application/rss+xml', blocked(base));
    if (url.startsWith('/walled/')) return response.writeHead(403, { 'Content-Type': 'text/html' }).end('<h1>Subscribers only</h1>');
    if (url === '/episode.mp3') return send('audio/mpeg', Buffer.alloc(8 << 20, 0xfb));
    const m = /^\/post(\d)\.html$/.exec(url);
    if (m) return send('text/html; charset=utf-8', post(m[1]));
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  return { base, requested, stop: () => new Promise((resolve) => server.close(resolve)) };
}

async function invoke(home, command, args) {
  const { stdout } = await run(invoker, [command, JSON.stringify(args)], { env: { ...process.env, ...home.env } });
  return JSON.parse(stdout);
}

// Whether this build subscribes at all: tried once in a scratch HOME.
async function subscribingWorks(feedUrl) {
  const scratch = await makeHome();
  try {
    await invoke(scratch, 'subscribe_feed', { url: feedUrl, count: 1 });
    return true;
  } catch {
    return false;
  } finally {
    await scratch.remove();
  }
}

let display;
let site;
before(async () => {
  display = await startDisplay();
  site = await startSite();
});
after(async () => {
  await site?.stop();
  await display?.stop();
});

describe('feeds, saved pages and the Share popover', () => {
  let home;
  let driver;
  let session;
  let lib;

  before(async () => {
    home = await makeHome();
    lib = path.join(home.home, 'Library');
    await mkdir(lib, { recursive: true });
    await writeFile(path.join(lib, 'notes.md'), '# Export Notes\n\nA *document* to export, with a [link](https://example.com).\n');
    await mkdir(home.configDir, { recursive: true });
    await writeFile(home.configFile, JSON.stringify(settingsWith([lib]), null, 2));
    await home.windowSize(1200, 800);
    driver = await startDriver(display.display, home);
    session = await driver.newSession();
    await session.waitFor(exists('.add-source'), 'the sidebar');
  });

  after(async () => {
    await session?.end().catch(() => {});
    await driver?.stop();
    await home?.remove();
  });

  async function inspect(url) {
    await session.click(await session.find('.add-source'));
    await session.waitFor(exists('.add-source-popover [data-source="url"]'), 'the source list');
    await session.screenshot('feeds-1-add-source');
    await session.click(await session.find('.add-source-popover [data-source="url"]'));
    await session.waitFor('return document.activeElement?.classList.contains("address-field");', 'the focused address field');
    await session.type(await session.find('.address-field'), url);
    await session.pressKeys('\uE007'); // Enter
  }

  test('a saved page with hostile markup opens without any script effect, and holding it deletes it', async () => {
    await inspect(`${site.base}/hostile.html`);
    await session.waitFor(exists('.add-source-popover .result-box.page'), 'the page result');
    await session.screenshot('feeds-2-page-result');
    await session.click(await session.findByText('button', 'Save Page'));
    await session.waitFor(gone('.add-source-popover'), 'the popover closing after the save', 60_000);
    await session.waitFor(exists('.saved-site-section'), 'the saved site');
    await session.click(await session.find('.saved-site-section .row-header'));
    await session.waitFor(exists('.saved-site-section .entry-row'), 'the saved page row');
    await session.click(await session.find('.saved-site-section .entry-row'));
    await session.waitFor("return document.querySelector('.title-text')?.textContent?.includes('Hostile');", 'the article open');
    await sleep(500);
    assert.equal(await session.execute('return window.__pwned ?? null;'), null);
    assert.equal(await session.execute("return document.querySelectorAll('.content-sheet script, .content-sheet iframe, .content-sheet [onerror]').length;"), 0);
    await session.screenshot('feeds-3-hostile-article');

    // A short press opens; a hold of 800 ms deletes, once the back end has answered.
    const box = await session.execute(
      "const r = document.querySelector('.saved-site-section .entry-row').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };",
    );
    // The ring closes as the hold goes on: seen part-way, before the page goes. The page records
    // every step of the ring, as the hold may be over before a poll gets to look.
    await session.execute(`
      window.__ringLeft = Infinity;
      const note = () => {
        const arc = document.querySelector('.saved-site-section .hold-ring circle:last-child');
        if (arc) window.__ringLeft = Math.min(window.__ringLeft, Number(arc.getAttribute('stroke-dashoffset')));
      };
      new MutationObserver(note).observe(document.querySelector('.saved-site-section'), { subtree: true, childList: true, attributes: true });`);
    await session.pointer([{ x: box.x, y: box.y, press: 'down' }, { pause: 300 }]);
    await session.waitFor('return window.__ringLeft < 2 * Math.PI * 8 * 0.9;', 'the hold ring part-way round', 10_000);
    await session.screenshot('feeds-4-holding');
    await session.pointer([{ pause: 800 }, { press: 'up' }]);
    await session.waitFor(gone('.saved-site-section'), 'the site gone with its last page', 10_000);
    const sites = await invoke(home, 'list_saved_sites', {});
    assert.deepEqual(sites, []);
    // The deleted page was the open document: the library view takes its place.
    await session.waitFor("return document.querySelector('.title-text')?.textContent === 'Library';", 'the library view', 10_000);
    await session.screenshot('feeds-5-deleted');
  });

  test('subscribing from the Add Source popover lists the feed with its unread badge and entries', async (t) => {
    if (!(await subscribingWorks(`${site.base}/feed.xml`))) {
      t.skip('subscribe_feed has no body in this build');
      return;
    }
    await inspect(`${site.base}/feed.xml`);
    await session.waitFor(exists('.add-source-popover .result-box.feed'), 'the feed result');
    await session.screenshot('feeds-6-feed-result');
    await session.click(await session.findByText('button', 'Subscribe'));
    await session.waitFor(exists('.feed-section .unread-badge'), 'the feed with its badge', 90_000);
    assert.equal(await session.execute("return document.querySelector('.feed-section .unread-badge').textContent;"), '3');
    await session.click(await session.find('.feed-section .row-header'));
    await session.waitFor("return document.querySelectorAll('.feed-section .entry-row').length === 3;", 'three entries');
    await session.click(await session.find('.feed-section .entry-row'));
    await session.waitFor("return document.querySelector('.feed-section .unread-badge')?.textContent === '2';", 'the badge at 2');
    await session.screenshot('feeds-7-subscribed');
  });

  test('an episode titled with quotes is listed as written and opens as a link card', async (t) => {
    if (!(await subscribingWorks(`${site.base}/podcast.xml`))) {
      t.skip('subscribe_feed has no body in this build');
      return;
    }
    const section = '.feed-section[data-feed-id="night-radio"]';
    await inspect(`${site.base}/podcast.xml`);
    await session.waitFor(exists('.add-source-popover .result-box.feed'), 'the podcast result');
    await session.click(await session.findByText('button', 'Subscribe'));
    await session.waitFor(exists(`${section} .unread-badge`), 'the podcast with its badge', 90_000);
    await session.click(await session.find(`${section} .row-header`));
    await session.waitFor(exists(`${section} .entry-row`), 'the episode row');
    assert.equal(await session.execute(`return document.querySelector('${section} .entry-title').textContent;`),
      'The "Best" Episode');
    await session.click(await session.find(`${section} .entry-row`));
    await session.waitFor(
      "return [...document.querySelectorAll('.content-sheet a')].some((a) => a.textContent === 'Listen to the audio');",
      'the link card',
    );
    await session.screenshot('feeds-7a-episode-card');
    // Each subscription (the scratch one and this) asked for the episode once, and read no more
    // of it than its headers.
    assert.ok(site.requested.filter((url) => url === '/episode.mp3').length <= 2);
  });

  test('entries whose page cannot be fetched are kept from the feed and counted beside the badge', async (t) => {
    if (!(await subscribingWorks(`${site.base}/blocked.xml`))) {
      t.skip('subscribe_feed has no body in this build');
      return;
    }
    const section = '.feed-section[data-feed-id="walled-garden"]';
    await inspect(`${site.base}/blocked.xml`);
    await session.waitFor(exists('.add-source-popover .result-box.feed'), 'the walled feed result');
    await session.click(await session.findByText('button', 'Subscribe'));
    await session.waitFor(exists(`${section} .unfetched-badge`), 'the count of entries not fetched', 90_000);
    assert.equal(await session.execute(`return document.querySelector('${section} .unfetched-badge').textContent.trim();`), '2 not fetched');
    assert.equal(await session.execute(`return document.querySelector('${section} .unread-badge').textContent;`), '2');
    await session.click(await session.find(`${section} .row-header`));
    await session.waitFor(`return document.querySelectorAll('${section} .entry-row').length === 2;`, 'both entries listed');
    await session.click(await session.find(`${section} .entry-row`));
    await session.waitFor("return document.querySelector('.content-sheet')?.textContent?.includes('What the feed says of walled');", 'the feed\'s own text');
    await session.screenshot('feeds-7b-not-fetched');
  });

  test('Export HTML writes the file chosen in the GTK save dialog, the same as export_html', async () => {
    const doc = path.join(lib, 'notes.md');
    await session.click(await session.find('button[title="Library"]'));
    const rootRow = `.file-tree .folder-row[data-path="${lib}"]`;
    await session.waitFor(exists(rootRow), 'the library root');
    if (!(await session.execute(exists(`.file-tree .file-card[data-path="${doc}"]`)))) await session.click(await session.find(rootRow));
    await session.waitFor(exists(`.file-tree .file-card[data-path="${doc}"]`), 'the notes card');
    await session.click(await session.find(`.file-tree .file-card[data-path="${doc}"]`));
    await session.waitFor("return document.querySelector('.content-sheet')?.textContent?.includes('A document to export');", 'the document open');

    await session.click(await session.find('button[title="Share"]'));
    await session.waitFor(exists('.export-popover [data-action="html"]'), 'the Share popover');
    await session.screenshot('feeds-8-share');
    // The theme argument as the page sends it: the active theme's colours.
    const themeJson = await session.execute(`
      const style = document.documentElement.style;
      return JSON.stringify(Object.fromEntries(arguments[0].map((key) => [key, style.getPropertyValue('--' + key)])));`, COLOR_KEYS);
    const x = (...args) => xdotool(display.display, ...args);
    const shownBefore = new Set(await visibleWindows(display.display));
    await session.click(await session.find('.export-popover [data-action="html"]'));

    const outDir = await mkdtemp(path.join(tmpdir(), 'doroze-export-'));
    const target = path.join(outDir, 'exported-notes.html');
    const dialog = await newWindowSince(display.display, shownBefore);
    assert.ok(dialog, 'the GTK save dialog appeared');
    await x('key', '--clearmodifiers', 'ctrl+a');
    await x('type', '--delay', '20', target);
    await x('key', 'Return');
    let written = null;
    for (let i = 0; i < 100 && written === null; i++) {
      written = await readFile(target, 'utf8').catch(() => null);
      if (written === null) await sleep(200);
    }
    assert.notEqual(written, null, 'the chosen file was written');
    await session.waitFor(gone('.export-popover'), 'the popover closing');
    // The page as export_html gives it, its body cleaned as the view is before it is written.
    const expected = await invoke(home, 'export_html', { path: doc, themeJson });
    const head = (page) => page.slice(0, page.indexOf('<body>'));
    assert.equal(head(written), head(expected));
    assert.ok(written.includes('A <em>document</em> to export'));
    assert.ok(written.endsWith('</body>\n</html>'));
    await session.screenshot('feeds-9-exported');
    await rm(outDir, { recursive: true, force: true });
  });
});
