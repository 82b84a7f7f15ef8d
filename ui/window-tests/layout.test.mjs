// The shell's layout in the real window at the sizes people use: where the sidebars, the sheet and
// the titles are drawn, what a press there does, where the focus can go, where the window ends
// after onboarding, and where a document redrawn from disk is left.
import assert from 'node:assert/strict';
import { appendFile, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { makeHome, readConfig, settingsWith, startDisplay, startDriver, waitForConfig, xdotool } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const SCREEN = { width: 1280, height: 1024 }; // the display startDisplay makes
const SHEET_MIN = 360;

/** The bounding box of the first element matching `css`, or null. */
const box = (session, css) =>
  session.execute('const e = document.querySelector(arguments[0]); return e ? e.getBoundingClientRect().toJSON() : null;', css);

/** Whether the element drawn at the centre of `css` (what a press there reaches) is inside it. */
const reachable = (session, css) =>
  session.execute(
    `const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();
     return e.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));`,
    css,
  );

/** Presses the centre of `css` with the pointer, as a user's click there. */
async function pressAt(session, css) {
  const r = await box(session, css);
  await session.pointer([{ x: r.x + r.width / 2, y: r.y + r.height / 2 }, { press: 'down' }, { press: 'up' }]);
}

/** The X window of the program, and its place and size on the screen. */
async function windowId(display) {
  const found = await xdotool(display, 'search', '--onlyvisible', '--name', '^Doroze$');
  return found.trim().split('\n')[0];
}
async function windowGeometry(display, id) {
  const text = await xdotool(display, 'getwindowgeometry', id);
  const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(text);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(text);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

/** A PNG of one colour, `width` x `height`: its height is known only once it has loaded. */
function png(width, height) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const row = Buffer.alloc(1 + width * 3, 0x88);
  row[0] = 0; // no filter
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

function chapters(count) {
  const parts = [];
  for (let i = 1; i <= count; i++) {
    parts.push(`## Chapter ${i}\n`);
    for (let p = 0; p < 4; p++) parts.push(`Paragraph ${p} of chapter ${i}. ${'Every line keeps its place. '.repeat(10)}\n`);
  }
  return parts.join('\n');
}

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

/** One program on a home of its own, its settings and library written first. */
function withProgram({ config, size, files = {} } = {}) {
  const run = { home: null, driver: null, session: null, lib: null };
  before(async () => {
    run.home = await makeHome();
    run.lib = path.join(run.home.home, 'Library');
    await mkdir(run.lib, { recursive: true });
    for (const [name, content] of Object.entries(files)) await writeFile(path.join(run.lib, name), content);
    if (config) {
      await mkdir(run.home.configDir, { recursive: true });
      await writeFile(run.home.configFile, JSON.stringify(config(run.lib), null, 2));
    }
    if (size) await run.home.windowSize(...size);
    run.driver = await startDriver(display.display, run.home);
    run.session = await run.driver.newSession();
  });
  after(async () => {
    await run.session?.end().catch(() => {});
    await run.driver?.stop();
    await run.home?.remove();
  });
  return run;
}

const mainView = "return !!document.querySelector('.app-layout .content-sheet');";

/**
 * Waits until the page has drawn what it was last told (two frames: a resize or a scroll is heard
 * in the first) and nothing in it is sliding or fading: what is measured then is what is drawn.
 */
async function settled(session) {
  await session.executeAsync(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
  await session.waitFor('return document.getAnimations().length === 0;', 'the page at rest', 10_000);
}

/** Waits until the sheet has put the open document at its place: the reader's scrolls count from then. */
const placed = (session) =>
  session.waitFor("return !!document.querySelector('.content-sheet').dataset.restoredFor;", 'the document at its place', 30_000);

/** Opens the library file called `name` through the spotlight, from the keyboard. */
async function open(session, name, title) {
  await session.pressKeys('k', { ctrl: true });
  await session.waitFor("return document.activeElement?.classList.contains('spotlight-input');", 'the spotlight focused');
  const keys = [...name].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  await session.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: keys }] });
  await session.waitFor("return document.querySelectorAll('.spotlight-result').length === 1;", `${name} found`);
  await session.pressKeys('\uE007');
  await session.waitFor(`return document.querySelector('.title-text')?.textContent === ${JSON.stringify(title)};`, `${name} open`);
}

describe('the sidebars at any width', () => {
  const run = withProgram({ config: (lib) => settingsWith([lib], { left_sidebar_visible: false }), size: [1200, 800] });

  test('with the left sidebar hidden the right one keeps the right edge', async () => {
    const { session } = run;
    await session.waitFor("return !!document.querySelector('.right-sidebar');", 'the right sidebar');
    const right = await box(session, '.right-sidebar');
    const sheet = await box(session, '.content-sheet');
    assert.equal(right.right, 1200);
    assert.equal(right.width, 260);
    assert.equal(sheet.left, 50, 'the hidden left sidebar leaves its gutter');
    assert.equal(sheet.right, 1200 - 260);
    await session.screenshot('layout-1-right-only');

    // Shown again and hidden again with Ctrl+\: the right sidebar stays where it is.
    await session.pressKeys('\\', { ctrl: true });
    await session.waitFor("return !!document.querySelector('.left-sidebar');", 'the left sidebar');
    assert.equal((await box(session, '.right-sidebar')).right, 1200);
    await session.pressKeys('\\', { ctrl: true });
    await waitForConfig(run.home, (c) => c.layout.left_sidebar_visible === false, 'the left sidebar hidden');
    await session.waitFor("return !document.querySelector('.left-sidebar');", 'the left sidebar gone');
    assert.deepEqual(await box(session, '.right-sidebar'), right);
  });

  test('a narrower window gives the sidebars way before the sheet', async () => {
    const { session } = run;
    await session.pressKeys('\\', { ctrl: true });
    await session.waitFor("return !!document.querySelector('.left-sidebar');", 'both sidebars');
    const id = await windowId(display.display);
    // width, the sidebars drawn (left, right), the sheet's width at least
    for (const [width, left, right] of [
      [1200, true, true],
      [683, true, true],
      [600, true, false],
      [500, false, false],
    ]) {
      await xdotool(display.display, 'windowsize', id, String(width), '700');
      await session.waitFor(`return innerWidth === ${width};`, `a window ${width} wide`);
      await settled(session);
      const drawn = await session.execute(
        "return [!!document.querySelector('.left-sidebar'), !!document.querySelector('.right-sidebar')];",
      );
      assert.deepEqual(drawn, [left, right], `the sidebars drawn at ${width}`);
      const sheet = await box(session, '.content-sheet');
      assert.ok(sheet.width >= SHEET_MIN, `the sheet is ${sheet.width} wide at ${width}`);
      assert.ok(sheet.left >= 50 && sheet.right <= width - 50, `the sheet stays inside at ${width}`);
      await session.screenshot(`layout-2-width-${width}`);
    }
    // The stored layout is what the user chose: the window's width only changes what is drawn.
    const { layout } = await readConfig(run.home);
    assert.equal(layout.left_sidebar_visible, true);
    assert.equal(layout.right_sidebar_visible, true);
    // Ctrl+Shift+\ at 600 shows the right sidebar in the room the left one gives up.
    await xdotool(display.display, 'windowsize', id, '600', '700');
    await session.waitFor('return innerWidth === 600;', 'a window 600 wide');
    await session.pressKeys('\\', { ctrl: true, shift: true });
    await session.waitFor("return !!document.querySelector('.right-sidebar') && !document.querySelector('.left-sidebar');", 'the right sidebar shown');
    await waitForConfig(run.home, (c) => c.layout.left_sidebar_visible === false && c.layout.right_sidebar_visible, 'the swap stored');
  });

  test('the window is not made smaller than its minimum', async () => {
    const { session } = run;
    const id = await windowId(display.display);
    await xdotool(display.display, 'windowsize', id, '200', '150');
    // The window ends at its minimum; the sidebar that no longer fits gives way in a transition,
    // which under load can still run a second later, so the sheet is measured at rest.
    await session.waitFor('return innerWidth < 600 && innerHeight < 700;', 'the window made smaller');
    await sleep(500);
    await settled(session);
    const [width, height] = await session.execute('return [innerWidth, innerHeight];');
    assert.ok(width >= 480 && height >= 420, `the window became ${width}x${height}`);
    const sheet = await box(session, '.content-sheet');
    assert.ok(sheet.width >= SHEET_MIN && sheet.height > 0, `the sheet is ${sheet.width}x${sheet.height} in ${width}x${height}`);
    await session.screenshot('layout-2-smallest');
  });
});

describe('settings out of range', () => {
  const run = withProgram({
    config: (lib) => settingsWith([lib], { left_sidebar_width: 5000, right_sidebar_width: 1, bottom_bar_height: 5, sheet_radius: 400 }),
    size: [1200, 800],
  });

  test('are drawn within their ranges and left as they are in the file', async () => {
    const { session } = run;
    await session.waitFor(mainView, 'the main view');
    await session.waitFor("return !!document.querySelector('.right-sidebar');", 'the right sidebar');
    assert.equal((await box(session, '.left-sidebar')).width, 400);
    assert.equal((await box(session, '.right-sidebar')).width, 160);
    const sheet = await box(session, '.content-sheet');
    assert.equal(sheet.width, 1200 - 400 - 160);
    assert.ok(sheet.height > 300, `the sheet is ${sheet.height} high`);
    assert.ok((await box(session, '.bottom-bar')).height >= 28);
    assert.equal(await session.execute("return getComputedStyle(document.querySelector('.content-sheet')).borderTopLeftRadius;"), '28px');
    await session.screenshot('layout-3-out-of-range');
    assert.equal((await readConfig(run.home)).layout.left_sidebar_width, 5000);
  });
});

// Runs in the page: the two screenshots (PNG, base64) compared pixel by pixel, the largest
// difference of a colour channel and the count of pixels that differ by more than 2.
const COMPARE_SHOTS = `
const [a, b, done] = arguments;
const load = (src) => new Promise((ok, bad) => { const i = new Image(); i.onload = () => ok(i); i.onerror = bad; i.src = 'data:image/png;base64,' + src; });
Promise.all([load(a), load(b)]).then(([x, y]) => {
  const pixels = (img) => { const c = document.createElement('canvas'); c.width = img.width; c.height = img.height; const g = c.getContext('2d'); g.drawImage(img, 0, 0); return g.getImageData(0, 0, img.width, img.height).data; };
  const p = pixels(x), q = pixels(y);
  let max = 0, over = 0;
  for (let i = 0; i < p.length; i += 4) {
    const d = Math.max(Math.abs(p[i] - q[i]), Math.abs(p[i + 1] - q[i + 1]), Math.abs(p[i + 2] - q[i + 2]));
    max = Math.max(max, d);
    if (d > 2) over++;
  }
  done({ max, over, same: x.width === y.width && x.height === y.height });
}, (error) => done({ error: String(error) }));`;

describe("the sheet's shadow", () => {
  const run = withProgram({ config: (lib) => ({ ...settingsWith([lib], { sheet_radius: 28 }), appearance: { theme: 'daylight', font: 'serif', font_size: 18, vibrancy: false } }), size: [1200, 800] });

  test('is drawn from its image once the first screen is up, the same to the eye as the blurred box-shadow', async () => {
    const { session } = run;
    await session.waitFor("return !!document.querySelector('.sheet-shadow.drawn');", 'the drawn shadow');
    await settled(session);
    await session.screenshot('layout-shadow-image');
    const drawn = await session.request('GET', '/screenshot');
    const style = "getComputedStyle(document.querySelector('.sheet-shadow'))";
    assert.equal(await session.execute(`return ${style}.boxShadow;`), 'none');
    await session.execute(
      "const s = document.createElement('style'); s.id = 'blurred'; s.textContent = '.sheet-shadow.drawn { box-shadow: 0 0 24px rgba(0, 0, 0, 0.12) !important; border-image-source: none !important; }'; document.head.append(s);",
    );
    await settled(session);
    const blurred = await session.request('GET', '/screenshot');
    await session.execute("document.getElementById('blurred').remove();");
    const diff = await session.executeAsync(COMPARE_SHOTS, drawn, blurred);
    // The two are rasterised apart (the compositor draws the window here), so a few pixels may
    // round otherwise; with no shadow at all, some 40,000 pixels differ by more than 2.
    assert.ok(diff.same && diff.max <= 8 && diff.over <= 100, `the image's shadow differs from the box-shadow: ${JSON.stringify(diff)}`);

    // The open settings cast their own shadow upwards, the box-shadow of that state.
    await session.click(await session.find('.bottom-bar button[title="Settings"]'));
    await session.waitFor("return !!document.querySelector('.app-layout.settings-open');", 'the settings open');
    await settled(session);
    assert.equal(await session.execute(`return ${style}.borderImageSource;`), 'none');
    assert.notEqual(await session.execute(`return ${style}.boxShadow;`), 'none');
  });
});

describe('the first screen', () => {
  const run = withProgram({ config: (lib) => settingsWith([lib]), size: [1200, 800] });

  test("lays the shadow image drawn ahead; an edge's glow is drawn only while the pointer rests there", async () => {
    const { session } = run;
    await session.waitFor("return performance.getEntriesByName('doroze:main-painted').length > 0;", 'the main view painted');
    // Drawn ahead for the usual radius, the image is a data address laid as the sheet mounts;
    // one drawn after the first paint would be a blob's.
    const image = await session.execute("return document.querySelector('.sheet-shadow.drawn')?.style.getPropertyValue('--shadow-image') ?? '';");
    assert.match(image, /^url\("data:image\/png/);

    const glow = "getComputedStyle(document.querySelector('.left-edge .glow'))";
    assert.equal(await session.execute(`return ${glow}.visibility;`), 'hidden');
    const edge = await box(session, '.left-edge');
    await session.pointer([{ x: edge.x + edge.width / 2, y: edge.y + edge.height / 2 }]);
    await session.waitFor(`return ${glow}.visibility === 'visible' && Number(${glow}.opacity) > 0.3;`, 'the glow');
    await session.screenshot('layout-edge-glow');
    await session.pointer([{ x: 600, y: 400 }]);
    await session.waitFor(`return ${glow}.visibility === 'hidden';`, 'the glow gone');
  });
});

describe('onboarding in a small window', () => {
  const run = withProgram({ size: [480, 420] });

  test('scrolls to its buttons', async () => {
    const { session } = run;
    await session.waitFor("return !!document.querySelector('.onboarding .brand');", 'the welcome screen');
    await session.click(await session.findByText('button', 'Get Started'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '2';", 'the look screen');
    await settled(session);
    const shape = await session.execute("const o = document.querySelector('.onboarding'); return [o.scrollHeight, o.clientHeight];");
    assert.ok(shape[0] > shape[1], 'the screen is taller than the window and scrolls');
    await session.execute("const o = document.querySelector('.onboarding'); o.scrollTop = o.scrollHeight;");
    const button = await session.execute(
      "const b = document.evaluate('//section[not(@inert)]//button[contains(., \"Continue\")]', document).iterateNext(); return b.getBoundingClientRect().toJSON();",
    );
    assert.ok(button.top >= 0 && button.bottom <= 420, `"Continue" is at ${button.top}..${button.bottom}`);
    await session.screenshot('layout-4-onboarding-small');
    await session.pointer([{ x: button.x + button.width / 2, y: button.y + button.height / 2 }, { press: 'down' }, { press: 'up' }]);
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '3';", 'the folders screen');
  });
});

describe('onboarding ends in place', () => {
  const done = withProgram();
  const skipped = withProgram();

  test('a double click on "Done" adds the folder once, grows the window and centres it for its new size', async () => {
    const { session, home, lib } = done;
    await session.waitFor("return !!document.querySelector('.onboarding .brand');", 'the welcome screen');
    const id = await windowId(display.display);
    await session.click(await session.findByText('button', 'Get Started'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '2';", 'the look screen');
    await session.click(await session.findByText('button', 'Continue'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '3';", 'the folders screen');
    // A folder dropped from the file manager.
    await session.execute(
      `const data = new DataTransfer(); data.setData('text/uri-list', arguments[0]);
       document.querySelector('.drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));`,
      `file://${lib}`,
    );
    await session.waitFor("return document.querySelectorAll('.folder-pill').length === 1;", 'the dropped folder');
    await settled(session);
    const r = await session.execute(
      "return document.evaluate('//button[.=\"Done\"]', document).iterateNext().getBoundingClientRect().toJSON();",
    );
    const at = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    await session.pointer([at, { press: 'down' }, { press: 'up' }, { pause: 80 }, { press: 'down' }, { press: 'up' }]);
    await session.waitFor('return innerWidth === 1200 && innerHeight === 800;', 'a 1200x800 window');
    await session.waitFor(mainView, 'the main view');
    const centred = { x: (SCREEN.width - 1200) / 2, y: (SCREEN.height - 800) / 2, width: 1200, height: 800 };
    // Where it ends is where it stays: no late move.
    for (let i = 0; i < 6; i++) {
      assert.deepEqual(await windowGeometry(display.display, id), centred);
      await sleep(500);
    }
    const config = await readConfig(home);
    assert.equal(config.onboarded, true);
    assert.equal(config.layout.left_sidebar_visible, true, 'the second click changed nothing');
    assert.equal(config.directories.filter((d) => d.path === lib).length, 1);
    assert.ok(await session.execute("return !!document.querySelector('.left-sidebar');"));
    await session.screenshot('layout-5-after-done');
  });

  test('Ctrl+\\ during onboarding leaves the right sidebar at the right', async () => {
    const { session, home } = skipped;
    await session.waitFor("return !!document.querySelector('.onboarding .brand');", 'the welcome screen');
    await session.pressKeys('\\', { ctrl: true });
    await waitForConfig(home, (c) => c.layout.left_sidebar_visible === false, 'the left sidebar hidden');
    // Each screen is pressed once it has slid in.
    await session.click(await session.findByText('button', 'Get Started'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '2';", 'the look screen');
    await settled(session);
    await session.click(await session.findByText('button', 'Continue'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '3';", 'the folders screen');
    await settled(session);
    await session.click(await session.findByText('button', 'Skip'));
    await session.waitFor('return innerWidth === 1200 && innerHeight === 800;', 'a 1200x800 window');
    await session.waitFor("return !!document.querySelector('.right-sidebar');", 'the right sidebar');
    await settled(session);
    const right = await box(session, '.right-sidebar');
    assert.equal(right.right, 1200);
    assert.equal((await box(session, '.content-sheet')).left, 50);
    await session.screenshot('layout-6-skipped-left-hidden');
  });
});

describe('the titles, the settings peek and the focus', () => {
  const run = withProgram({
    config: (lib) => settingsWith([lib], { bottom_bar_height: 80 }),
    size: [1200, 800],
    files: { 'long.md': `# Long Read\n\n${chapters(20)}` },
  });

  test('the big and the small title take their clicks', async () => {
    const { session } = run;
    await session.waitFor(mainView, 'the main view');
    await open(session, 'long', 'long');
    await placed(session);
    assert.equal(await reachable(session, '.title-text'), true, 'the big title is above the drag bar');
    await session.execute("document.querySelector('.content-sheet').scrollTop = 2000;");
    await session.waitFor("return getComputedStyle(document.querySelector('.small-title-bar')).opacity === '1';", 'the small title');
    await settled(session);
    assert.equal(await reachable(session, '.small-title-text'), true, 'the small title is above the drag bar');
    await session.screenshot('layout-7-small-title');
    await pressAt(session, '.small-title-text');
    await session.waitFor("return document.querySelector('.content-sheet').scrollTop === 0;", 'the sheet back at its top', 10_000);
    assert.equal(await reachable(session, '.title-text'), true);
    await pressAt(session, '.title-text');
  });

  test('Tab never walks into a closed region; the open settings hide the rest', async () => {
    const { session, home } = run;
    const walk = async (count) => {
      const seen = [];
      for (let i = 0; i < count; i++) {
        await session.pressKeys('\uE004'); // Tab
        seen.push(
          await session.execute(
            `const e = document.activeElement;
             return e?.closest('.settings-area') ? 'settings' : e?.closest('.sheet-content') ? 'sheet' : e?.closest('.bar-centre') ? 'spotlight' : 'other';`,
          ),
        );
      }
      return seen;
    };
    const closed = await walk(30);
    assert.ok(!closed.includes('settings'), `Tab reached the closed settings: ${closed}`);

    // The bar is drawn zoomed at this height, and WebDriver places a click on it by its unzoomed
    // box: the button is pressed from the page.
    await session.execute('document.querySelector(\'.bottom-bar button[title="Settings"]\').click();');
    await session.waitFor("return document.querySelector('.app-layout.settings-open');", 'the settings view');
    await session.waitFor("return document.querySelector('.settings-panel .cards[data-placed]');", 'the settings cards');
    await settled(session);
    const theme = (await readConfig(home)).appearance.theme;
    const open = await walk(40);
    assert.ok(open.includes('settings'), 'Tab reaches the settings');
    assert.ok(!open.includes('sheet') && !open.includes('spotlight'), `Tab left the settings: ${open}`);
    await session.pressKeys('k', { ctrl: true });
    await sleep(200);
    assert.equal(await session.execute("return document.activeElement?.classList.contains('spotlight-input');"), false);

    // The peek row over a tall bar is pressed, not dragged from.
    assert.equal(await reachable(session, '.peek-row'), true, 'the peek row is above the drag bar');
    await session.screenshot('layout-8-settings-peek');
    await pressAt(session, '.peek-row');
    await session.waitFor("return !document.querySelector('.app-layout.settings-open');", 'the settings closed');
    assert.equal((await readConfig(home)).appearance.theme, theme, 'no key press changed the theme');
  });
});

describe("the big title's ink", () => {
  const two = 'Ünïcode Notes_gy Über Notes_gy';
  const long = 'Ünïcode Notes_gy Über Ärger Öl Ünïcode Notes_gy Über Ärger Öl Ünïcode Notes_gy Über Ärger Öl Ünïcode Notes_gy';
  const run = withProgram({
    config: (lib) => settingsWith([lib]),
    size: [1200, 800],
    files: {
      'Ünïcode Notes_gy.md': 'Marks above capitals, and underscores.\n',
      [`${two}.md`]: 'A title of two lines.\n',
      [`${long}.md`]: 'A title of more than two lines.\n',
    },
  });

  /**
   * Each word of the title as drawn: its line, and whether its ink (the glyphs' own box, measured
   * in the title's face on a canvas, about the baseline of the word's line) lies within the box
   * that clips the title. Also the title's size, line height and line count.
   */
  const inkOfTitle = (session) =>
    session.execute(
      `const title = document.querySelector('.title-text');
       const style = getComputedStyle(title);
       const text = title.firstChild;
       const clip = title.getBoundingClientRect();
       const context = document.createElement('canvas').getContext('2d');
       context.font = style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily;
       const capital = context.measureText('H').actualBoundingBoxAscent;
       const lineTops = [];
       const words = [];
       for (const m of text.data.matchAll(/\\S+/g)) {
         const range = document.createRange();
         range.setStart(text, m.index);
         range.setEnd(text, m.index + m[0].length);
         const box = [...range.getClientRects()].find((r) => r.width > 0);
         if (!box) continue;
         const metrics = context.measureText(m[0].toUpperCase());
         const baseline = box.top + metrics.fontBoundingBoxAscent;
         const top = Math.round(box.top);
         if (!lineTops.includes(top)) lineTops.push(top);
         words.push({
           word: m[0],
           line: lineTops.indexOf(top),
           inkTop: baseline - metrics.actualBoundingBoxAscent,
           inkBottom: baseline + metrics.actualBoundingBoxDescent,
           capitalsTop: baseline - capital,
         });
       }
       return {
         clipTop: clip.top, clipBottom: clip.bottom,
         fontSize: parseFloat(style.fontSize), lineHeight: parseFloat(style.lineHeight), clamp: style.webkitLineClamp,
         words,
       };`,
    );

  test('shows the marks above its capitals and the underscores below its lines', async () => {
    const { session } = run;
    await session.waitFor(mainView, 'the main view');
    for (const [name, title, lines] of [
      ['unicode-notes', 'Ünïcode Notes_gy', 1],
      ['two-lines', two, 2],
      ['long', long, 3],
    ]) {
      await session.openDocument(path.join(run.lib, `${title}.md`), '.markdown-content p');
      await session.waitFor(`return document.querySelector('.title-text')?.textContent === ${JSON.stringify(title)};`, `${name} titled`);
      await settled(session);
      const ink = await inkOfTitle(session);
      await session.screenshot(`layout-title-ink-${name}`);
      // The title keeps its tight lines, two at the most, at a size of the fitting's range.
      assert.ok(ink.fontSize >= 36 && ink.fontSize <= 80, `the title's size: ${ink.fontSize}`);
      assert.ok(Math.abs(ink.lineHeight - 0.95 * ink.fontSize) < 0.5, `the line height: ${ink.lineHeight} at ${ink.fontSize}`);
      assert.equal(ink.clamp, '2');
      const drawnLines = Math.max(...ink.words.map((w) => w.line)) + 1;
      assert.equal(Math.min(drawnLines, 3), lines, `the lines of ${name}: ${JSON.stringify(ink)}`);
      const shown = ink.words.filter((w) => w.line < 2);
      const hidden = ink.words.filter((w) => w.line >= 2);
      // No ink is cut by the title's box or hidden under the sheet, half a pixel for the rounding
      // of the drawn glyphs; a title cut after two lines keeps its marks above the capitals.
      const sheetTop = await session.execute("return document.querySelector('.content-sheet').getBoundingClientRect().top;");
      const bottom = Math.min(ink.clipBottom, sheetTop) + 0.5;
      const clipped = shown.filter((w) => w.inkTop < Math.max(0, ink.clipTop) - 0.5 || (lines < 3 && w.inkBottom > bottom));
      assert.deepEqual(clipped, [], `ink outside ${ink.clipTop}..${ink.clipBottom} (the sheet at ${sheetTop})`);
      // The third line stays out of sight.
      const peeking = hidden.filter((w) => w.capitalsTop < ink.clipBottom - 0.5);
      assert.deepEqual(peeking, [], `a third line shows above ${ink.clipBottom}`);
    }
  });
});

describe('a document redrawn from disk', () => {
  const hero = `# Hero\n\n![A tall picture](hero.png)\n\n${chapters(14)}`;
  const others = Object.fromEntries(['ash', 'birch', 'cedar', 'elm', 'fir', 'oak'].map((tree) => [`${tree}.md`, `# ${tree}\n\nA tree.\n`]));
  const run = withProgram({ config: (lib) => settingsWith([lib]), size: [1200, 800], files: { 'hero.md': hero, ...others } });

  test('keeps the heading under the top of the view where it was', async () => {
    const { session, lib } = run;
    await writeFile(path.join(lib, 'hero.png'), png(640, 900));
    await session.waitFor(mainView, 'the main view');
    await open(session, 'hero', 'hero');
    await session.waitFor("const i = document.querySelector('.markdown-content img'); return i?.complete && i.naturalHeight === 900;", 'the picture');
    await placed(session);
    // Chapter 6 a little under the top of the view, as a reader leaves it.
    const before = await session.execute(
      `const sheet = document.querySelector('.content-sheet');
       const h = [...sheet.querySelectorAll('h2')].find((e) => e.textContent === 'Chapter 6');
       sheet.scrollTop += h.getBoundingClientRect().top - sheet.getBoundingClientRect().top - 40;
       return h.getBoundingClientRect().top - sheet.getBoundingClientRect().top;`,
    );
    await settled(session); // the scroll is heard as the reader's
    await session.execute("document.querySelector('.markdown-content h2').dataset.old = '1';");
    await appendFile(path.join(lib, 'hero.md'), '\nA line written later.\n');
    await session.waitFor(
      "const h = document.querySelector('.markdown-content h2'); return h && !h.dataset.old && document.querySelector('.markdown-content img')?.complete;",
      'the redrawn document',
      30_000,
    );
    await placed(session);
    await settled(session);
    const now = await session.execute(
      `const sheet = document.querySelector('.content-sheet');
       const h = [...sheet.querySelectorAll('h2')].find((e) => e.textContent === 'Chapter 6');
       return h.getBoundingClientRect().top - sheet.getBoundingClientRect().top;`,
    );
    assert.ok(Math.abs(now - before) <= 2, `the heading moved from ${before} to ${now}`);
    await session.screenshot('layout-9-redrawn');
  });

  test('the library view opens at its own top', async () => {
    const { session } = run;
    // Read before, so the library view has rows of covers; the long one read last, left scrolled.
    const place = await session.execute("return document.querySelector('.content-sheet').scrollTop;");
    for (const name of Object.keys(others)) await open(session, name.replace('.md', ''), name.replace('.md', ''));
    await open(session, 'hero', 'hero');
    await placed(session);
    await session.execute('document.querySelector(".content-sheet").scrollTop = arguments[0];', place);
    await settled(session);
    assert.ok((await session.execute("return document.querySelector('.content-sheet').scrollTop;")) > 500);
    // A low window, so the library view's covers run past the bottom and it could be left scrolled.
    await xdotool(display.display, 'windowsize', await windowId(display.display), '1200', '480');
    await session.waitFor('return innerHeight === 480;', 'a low window');
    await session.click(await session.find('.left-sidebar button[title="Library"]'));
    await session.waitFor("return document.querySelector('.title-text')?.textContent === 'Library';", 'the library view');
    await session.waitFor("return !!document.querySelector('.library-view .library-card');", 'the library view drawn');
    await settled(session);
    const [top, height, shown] = await session.execute(
      "const s = document.querySelector('.content-sheet'); return [s.scrollTop, s.scrollHeight, s.clientHeight];",
    );
    assert.ok(height > shown + 100, `the library view is ${height} high in a sheet ${shown} high`);
    assert.equal(top, 0);
    assert.equal(await reachable(session, '.title-text'), true);
    await session.screenshot('layout-10-library-top');
  });
});
