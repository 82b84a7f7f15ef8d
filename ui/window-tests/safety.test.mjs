// What a hostile document cannot do in the real window: load a web page inside the program (a
// link whose system open fails shows its address, sends nothing, opens no window), hide its own
// text behind a mutation pattern or a named body, cover the window's controls, or carry a script
// into an export or a print. A loopback server counts every request the documents manage to send.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { onboardedConfig, writeDocuments } from '../testdata/documents.mjs';
import { doroze, makeHome, saveThroughDialog, screenshotDir, startDisplay, startDriver, visibleDialogs, visibleWindows, xdotool } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const addresses = JSON.parse(await readFile(new URL('../../tests/app/framework/shell_open_addresses.json', import.meta.url), 'utf8'));

let display;
let home;
let driver;
let session;
let docs;
let trap;
let systemData; // the system's data folders without any program that opens web addresses
const trapped = [];

const exists = (css) => `return document.querySelector(${JSON.stringify(css)}) !== null;`;

async function open(name, selector) {
  await session.openDocument(path.join(docs, name), selector);
}

/**
 * Presses the pointer at the middle of an element, as a reader's click lands there: once the
 * element is what the page has at that point (nothing fading out over it) and nothing moves it
 * (the document card's turn runs for a while under load, and a press mid-turn misses).
 */
async function press(css) {
  const [x, y] = await session.waitFor(
    `const e = document.querySelector(arguments[0]); const r = e?.getBoundingClientRect(); if (!r) return false;
     const moving = document.getAnimations().some((a) => a.playState === 'running' && a.effect?.target?.contains?.(e));
     if (moving) return false;
     const x = r.left + r.width / 2, y = r.top + r.height / 2; const at = document.elementFromPoint(x, y);
     return at && e.contains(at) ? [x, y] : false;`,
    `${css} uncovered`,
    10_000,
    css,
  );
  await session.pointer([{ x, y }, { press: 'down' }, { press: 'up' }]);
}

async function noticeShows(address) {
  const shown = await session.waitFor("return document.querySelector('.link-notice .address')?.value;", `the notice for ${address}`);
  assert.equal(shown, address);
  await session.click(await session.find('.link-notice button[title="Close"]'));
  await session.waitFor("return !document.querySelector('.link-notice');", 'the notice to close');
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
  await writeSafetyDocuments();
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs)));
  await home.windowSize(1200, 800);
  // The system's data folders less its programs: no browser is there to open a web address, so
  // every system open fails as it would on a desktop without one.
  systemData = await mkdtemp(path.join(tmpdir(), 'doroze-data-'));
  for (const name of await readdir('/usr/share')) {
    if (name !== 'applications') await symlink(path.join('/usr/share', name), path.join(systemData, name));
  }
  driver = await startDriver(display.display, home, { XDG_DATA_DIRS: systemData });
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await display?.stop();
  trap?.close();
  if (systemData) await rm(systemData, { recursive: true, force: true });
});

// Each known mutation pattern opens a raw HTML block of its own; the heading and paragraph after
// each must be shown with their ids.
const MUTATIONS = [
  '<div><noscript><p title="</noscript><img src=x onerror="window.__pwned = 1">">',
  '<noscript>',
  '<div><svg><style><img src=x onerror="window.__pwned = 2">',
  '<div><math><mtext><table><mglyph><style><img src=x onerror="window.__pwned = 3">',
  '<div><template><img src=x onerror="window.__pwned = 4">',
  '<div><!-- a comment never closed',
  '<div><plaintext>',
  '<div><xmp>',
  '<div><style>',
  '<div><textarea>',
  '<div title="an attribute never closed',
];

async function writeSafetyDocuments() {
  const base = `http://127.0.0.1:${trap.address().port}`;
  await writeFile(
    path.join(docs, 'links.md'),
    `---
title: Links
source: ${base}/source
---
# Links

[a web link](${base}/plain)

<a href="HTTP://127.0.0.1:${trap.address().port}/upper" id="upper">capitals</a>

<a href="http://%31%32%37.0.0.1:${trap.address().port}/encoded" id="encoded">encoded host</a>

<a href="http://127.0.0.1:${trap.address().port}/t&#9;ab" target="_blank" id="tab">a tab, in a new window</a>

<a href="file:///etc/passwd" id="file">a local file</a>
`,
  );
  for (const [name, source] of [
    ['data-source.md', 'data:text/html,<h1>page</h1>'],
    ['file-source.md', 'file:///etc/passwd'],
  ]) {
    await writeFile(path.join(docs, name), `---\ntitle: Odd source\nsource: ${source}\n---\n# Odd source\n\nText.\n`);
  }
  const blocks = MUTATIONS.map((pattern, i) => `${pattern}\n\n## After ${i}\n\nText after ${i}.\n`).join('\n');
  await writeFile(path.join(docs, 'mutations.md'), `# Mutations\n\nBefore all.\n\n${blocks}`);
  await writeFile(
    path.join(docs, 'cover.md'),
    `# Cover

<a href="${base}/cover" style="position:fixed;inset:0;z-index:2147483647;opacity:.01" id="cover">cover</a>
<a href="${base}/cover2" style="POSITION : F\\49XED; top:0; left:0; width:100vw; height:100vh; z-index:2147483647" id="cover2">cover</a>
<div style="position:absolute; left:-3000px; top:-3000px; width:9000px; height:9000px; z-index:2147483647; margin:-500px" id="cover3">wide</div>
<div style="transform: translate(-2000px, -400px) scale(20)" id="cover4">moved</div>

Covered text.
`,
  );
  await writeFile(path.join(docs, 'named-form.md'), `# Named\n\n<form name="body"><input name="q"></form>\n\n## Still here\n\nAll of the text.\n`);
  await writeFile(path.join(docs, 'named-img.md'), `# Named\n\n<img name="body" src="img/dot.png">\n\n## Still here\n\nAll of the text.\n`);
  await mkdir(path.join(docs, 'notes'), { recursive: true });
  await writeFile(path.join(docs, 'notes', 'dot.png'), await readFile(path.join(docs, 'img', 'dot.png')));
  await writeFile(
    path.join(docs, 'notes', 'export-me.md'),
    `# Export me

<script>window.ran = 'script'</script>

<p onclick="window.ran = 'click'" onmouseover="window.ran = 'hover'">A paragraph with handlers.</p>

<img src="dot.png" onload="window.ran = 'onload'">

[a script link](javascript:window.ran='link')

![remote](${base}/print.png)

<div><noscript><p title="</noscript><img src=x onerror=window.ran='noscript'>">

## After the noscript

Text after the noscript.

<div><!-- a comment never closed

## After the comment

Text after the comment.

<div><plaintext>

## After the plaintext

Text after the plaintext.
`,
  );
}

describe('links', () => {
  test('the page judges addresses as the program does, in the window engine too', async () => {
    const answers = await session.execute('return arguments[0].map((row) => window.__dorozeTest.systemAddress(row.address));', addresses.cases);
    assert.deepEqual(
      answers.map((answer, i) => [addresses.cases[i].why, answer]),
      addresses.cases.map((row) => [row.why, row.opens]),
    );
  });

  test('a link the system cannot open loads nothing, opens no window and shows its address', async () => {
    const port = trap.address().port;
    await open('links.md', '.markdown-content a#upper');
    const windows = new Set(await visibleDialogs(display.display));
    trapped.length = 0;
    await press('.markdown-content a[href$="/plain"]');
    await noticeShows(`http://127.0.0.1:${port}/plain`);
    await press('#upper');
    await noticeShows(`http://127.0.0.1:${port}/upper`);
    await press('#encoded');
    await noticeShows(`http://127.0.0.1:${port}/encoded`);
    await press('#tab');
    await session.screenshot('safety-1-link-notice');
    await noticeShows(`http://127.0.0.1:${port}/tab`);
    // A file: link loses its address in the cleaning: it does nothing at all.
    await press('#file');
    // The footer's source link, and the document card's.
    await press('.sheet-footer .source-link');
    await noticeShows(`http://127.0.0.1:${port}/source`);
    await press('.flip-card');
    await session.waitFor("return document.querySelector('.flip-card.flipped .meta-link');", 'the back of the card');
    await press('.flip-card .meta-link');
    await noticeShows(`http://127.0.0.1:${port}/source`);
    await press('.flip-card');
    // A middle click on a link opens no window either.
    const [x, y] = await session.execute("const r = document.getElementById('upper').getBoundingClientRect(); return [r.left + 5, r.top + 5];");
    await session.request('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }, { type: 'pointerDown', button: 1 }, { type: 'pointerUp', button: 1 }] }],
    });
    // The page takes the middle click too: the address is shown, nothing opens.
    const notice = await session.waitFor("return document.querySelector('.link-notice .address')?.value;", 'a notice', 3_000).catch(() => null);
    if (notice !== null) await noticeShows(`http://127.0.0.1:${port}/upper`);
    await sleep(1500);
    assert.deepEqual(trapped, [], 'no request reached the linked server');
    assert.deepEqual(await visibleDialogs(display.display), [...windows], 'no window opened');
    assert.match(await session.execute('return location.href;'), /^doroze:\/\/localhost\//);
  });

  test('a data: or file: source opens neither a window nor a print dialog', async () => {
    const windows = new Set(await visibleDialogs(display.display));
    for (const [name, source] of [
      ['data-source.md', 'data:text/html,<h1>page</h1>'],
      ['file-source.md', 'file:///etc/passwd'],
    ]) {
      await open(name, '.sheet-footer .source-link');
      await press('.sheet-footer .source-link');
      await noticeShows(source);
    }
    // Escape closes the notice as well.
    await press('.sheet-footer .source-link');
    await session.waitFor("return document.querySelector('.link-notice .address')?.value;", 'the notice again');
    await session.pressKeys('\uE00C');
    await session.waitFor("return !document.querySelector('.link-notice');", 'Escape to close the notice');
    await sleep(1000);
    assert.deepEqual(await visibleDialogs(display.display), [...windows]);
  });
});

describe('the cleaner', () => {
  test('every block after a mutation pattern is shown with its id, and nothing of it runs', async () => {
    trapped.length = 0;
    await open('mutations.md', '.markdown-content h2');
    await session.waitFor(`return document.querySelectorAll('.markdown-content h2').length === ${MUTATIONS.length};`, 'every heading', 10_000).catch(() => {});
    const shown = await session.execute(`return [...document.querySelectorAll('.markdown-content h2')].map((h) => [h.id, h.textContent, h.nextElementSibling?.textContent]);`);
    assert.deepEqual(
      shown,
      MUTATIONS.map((_, i) => [`after-${i}`, `After ${i}`, `Text after ${i}.`]),
    );
    // The table of contents lists what the page shows.
    const toc = await session.execute("return [...document.querySelectorAll('.right-sidebar .context-item')].map((e) => e.textContent.trim());");
    for (let i = 0; i < MUTATIONS.length; i++) assert.ok(toc.includes(`After ${i}`), `After ${i} in ${toc}`);
    await sleep(500);
    assert.equal(await session.execute('return window.__pwned ?? null;'), null);
    assert.deepEqual(trapped, []);
    await session.screenshot('safety-2-mutations');
  });

  test('a form or an image named "body" hides nothing', async () => {
    for (const name of ['named-form.md', 'named-img.md']) {
      await open(name, '.markdown-content h2');
      assert.equal(await session.execute("return document.querySelector('.markdown-content h2#still-here')?.textContent;"), 'Still here');
      assert.ok((await session.execute("return document.querySelector('.markdown-content').textContent;")).includes('All of the text.'));
    }
    await session.screenshot('safety-3-named-body');
  });

  test('a document cannot cover the window: a click on the sidebar reaches the sidebar', async () => {
    trapped.length = 0;
    await open('cover.md', '.markdown-content #cover');
    const library = '.left-sidebar button[title="Library"]';
    const hit = await session.execute(
      `const b = document.querySelector(arguments[0]).getBoundingClientRect();
       const at = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
       return at?.closest('button')?.title ?? at?.id ?? at?.tagName;`,
      library,
    );
    assert.equal(hit, 'Library');
    assert.equal(await session.execute("return document.getElementById('cover').getAttribute('style');"), null);
    await session.screenshot('safety-4-covering-link');
    await press(library);
    await session.waitFor("return document.querySelector('.title-text')?.textContent === 'Library';", 'the library view');
    assert.deepEqual(trapped, []);
  });
});

describe('export and print', () => {
  test('an export opened from another folder runs no script, shows its image and keeps every block after a hostile one', async () => {
    trapped.length = 0;
    await open(path.join('notes', 'export-me.md'), '.markdown-content p');
    await session.waitFor(exists('.markdown-content h2#after-the-plaintext'), 'the blocks after the hostile ones in the view');
    await session.click(await session.find('button[title="Share"]'));
    await session.waitFor(exists('.export-popover [data-action="html"]'), 'the Share popover');
    const shownBefore = new Set(await visibleWindows(display.display));
    await session.click(await session.find('.export-popover [data-action="html"]'));
    const outDir = await mkdtemp(path.join(tmpdir(), 'doroze-elsewhere-'));
    const target = path.join(outDir, 'exported.html');
    const written = await saveThroughDialog(display.display, shownBefore, target);
    assert.notEqual(written, null, 'the chosen file was written');
    assert.doesNotMatch(written, /<script|onclick|onmouseover|onload|javascript:/i);
    assert.match(written, /<img src="data:image\/png;base64,/);
    const probe = path.join(path.dirname(doroze), 'doroze-page-probe');
    for (const block of ['noscript', 'comment', 'plaintext']) assert.match(written, new RegExp(`<h2>After the ${block}</h2>\\n<p>Text after the ${block}.</p>`));
    const snapshot = path.join(screenshotDir, 'safety-6-export-opened.png');
    const { stdout } = await promisify(execFile)(probe, [`file://${target}`, snapshot], { env: { ...process.env, DISPLAY: display.display } });
    const shown = JSON.parse(stdout);
    assert.deepEqual(
      { ran: shown.ran, images: shown.images, loaded: shown.loaded, headings: shown.headings },
      { ran: null, images: 1, loaded: 1, headings: ['Export me', 'After the noscript', 'After the comment', 'After the plaintext'] },
    ); // the picture on a loopback address is left out, its alt text kept
    for (const block of ['noscript', 'comment', 'plaintext']) assert.ok(shown.paragraphs.includes(`Text after the ${block}.`), block);
    await rm(outDir, { recursive: true, force: true });
  });

  test('the print window loads nothing remote and closes when printing is cancelled', async () => {
    trapped.length = 0;
    const shownBefore = new Set(await visibleWindows(display.display));
    await session.click(await session.find('button[title="Share"]'));
    await session.waitFor(exists('.export-popover [data-action="print"]'), 'the Share popover');
    await session.click(await session.find('.export-popover [data-action="print"]'));
    // The print window (800x900) and, over it, its print dialog.
    let dialog = '';
    for (let i = 0; i < 100 && !dialog; i++) {
      for (const id of await visibleWindows(display.display)) {
        if (shownBefore.has(id)) continue;
        const size = /Geometry: (\d+)x(\d+)/.exec(await xdotool(display.display, 'getwindowgeometry', id).catch(() => ''));
        if (size && Number(size[1]) > 100 && Number(size[2]) > 100 && !(size[1] === '800' && size[2] === '900')) dialog = id;
      }
      if (!dialog) await sleep(200);
    }
    assert.ok(dialog, 'the print dialog appeared');
    await sleep(1000); // the dialog maps before it takes keys
    await session.screenshot('safety-5-print');
    assert.deepEqual(trapped, [], 'the print page asked nothing of the network');
    await xdotool(display.display, 'windowfocus', '--sync', dialog).catch(() => {});
    await xdotool(display.display, 'key', 'Escape');
    let left = [];
    for (let i = 0; i < 50; i++) {
      left = (await visibleWindows(display.display)).filter((id) => !shownBefore.has(id));
      if (left.length === 0) break;
      await sleep(200);
    }
    assert.deepEqual(left, [], 'the print window closed with its dialog');
    assert.deepEqual(trapped, []);
  });
});

// The page's security policy, which it gets with its document, holds in the real window.
test("the page's own policy holds: a script written into it neither runs nor loads", async () => {
  trapped.length = 0;
  const result = await session.executeAsync(
    `const [address, done] = arguments;
     const inline = document.createElement('script');
     inline.textContent = 'window.__inlineRan = true;';
     const remote = document.createElement('script');
     let refused = false;
     remote.onerror = () => (refused = true);
     remote.src = address + '/remote.js';
     document.body.append(inline, remote);
     setTimeout(() => {
       inline.remove();
       remote.remove();
       done({ ran: window.__inlineRan === true, refused });
     }, 500);`,
    `http://127.0.0.1:${trap.address().port}`,
  );
  assert.equal(result.ran, false, 'an inline script did not run');
  assert.equal(result.refused, true, 'a script from elsewhere was refused');
  assert.deepEqual(trapped, [], 'nothing reached the other server');
});
