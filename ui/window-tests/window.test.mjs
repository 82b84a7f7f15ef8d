// The page in the real window with its real back end, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdir, readFile, writeFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { makeHome, readConfig, startDisplay, startDriver, waitForConfig } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const run = promisify(execFile);

const innerSize = (session) => session.execute('return [innerWidth, innerHeight];');

let display;

before(async () => {
  display = await startDisplay();
});

after(async () => {
  await display?.stop();
});

describe('a first start, then a restart', () => {
  let home;
  let driver;
  let session;

  before(async () => {
    home = await makeHome();
    driver = await startDriver(display.display, home);
  });

  after(async () => {
    await session?.end().catch(() => {});
    await driver?.stop();
    await home?.remove();
  });

  test('the first start shows onboarding', async () => {
    session = await driver.newSession();
    await session.waitFor("return document.querySelector('.onboarding .brand')?.textContent === 'Doroze';", 'the welcome screen');
    assert.equal(await session.execute('return document.title;'), 'Doroze');
    assert.equal(await readConfig(home), null, 'nothing is written before the user acts');
    await session.screenshot('onboarding-1-welcome');

    await session.click(await session.findByText('button', 'Get Started'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '2';", 'the second screen');
    await sleep(500); // the screens slide over 0.4 s
    await session.screenshot('onboarding-2-look');

    // Choosing a theme applies it at once and stores it.
    await session.click(await session.find('.theme-card[title="Ember"]'));
    await session.waitFor("return document.documentElement.dataset.theme === 'ember';", 'the Ember theme');
    await waitForConfig(home, (c) => c.appearance.theme === 'ember' && c.onboarded === false, 'the chosen theme');
    await session.click(await session.findByText('button', 'Mono'));
    await sleep(300);
    await session.screenshot('onboarding-2-look-ember');

    await session.click(await session.findByText('button', 'Continue'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '3';", 'the third screen');
    await session.waitForRest('.onboarding', 'the third screen');
    assert.equal(await session.execute("return document.evaluate('//button[.=\"Done\"]', document).iterateNext().disabled;"), true);
    await session.screenshot('onboarding-3-folders');
  });

  test('"Skip" writes onboarded and grows the window to 1200x800', async () => {
    assert.deepEqual(await innerSize(session), [500, 600]);
    await session.click(await session.findByText('button', 'Skip'));
    const config = await waitForConfig(home, (c) => c.onboarded === true, 'onboarded');
    assert.equal(config.appearance.theme, 'ember');
    assert.equal(config.appearance.font, 'mono');
    await session.waitFor('return innerWidth === 1200 && innerHeight === 800;', 'a 1200x800 window');
    await session.waitFor("return document.querySelector('.app-layout .title-text')?.textContent === 'Welcome to Doroze';", 'the main view');
    await session.screenshot('main-after-onboarding');
  });

  test('a restart shows the welcome document with its title', async () => {
    await session.end();
    session = await driver.newSession();
    await session.waitFor("return document.querySelector('.title-text')?.textContent === 'Welcome to Doroze';", 'the welcome title');
    // The document the program wrote into the library folder, drawn by the Markdown viewer.
    const blocks = await session.execute("return [...document.querySelectorAll('.markdown-viewer .markdown-content > *')].map((e) => e.textContent);");
    assert.equal(blocks[0], 'Welcome to Doroze');
    assert.ok(blocks.length > 5, blocks.join('\n'));
    const footer = await session.execute("return document.querySelector('.sheet-footer .crumb.last').textContent;");
    assert.equal(footer, 'Welcome to Doroze.md');
    assert.deepEqual(await innerSize(session), [1200, 800]);
    await session.screenshot('main-welcome-ember');
  });

  test('a font stack whose face the system lacks is its generic family alone, the display face stays', async () => {
    const { stdout } = await run('fc-list', [':', 'family']);
    const installed = new Set(stdout.split('\n').flatMap((line) => line.split(',')).map((name) => name.trim().toLowerCase()));
    const expected = [
      ['--font-sans', 'Inter', 'sans-serif'],
      ['--font-serif', 'Newsreader', 'serif'],
      ['--font-mono', 'JetBrains Mono', 'monospace'],
    ].map(([property, face, generic]) => [property, installed.has(face.toLowerCase()) ? `'${face}', ${generic}` : generic]);
    expected.push(['--font-display', "'Playfair Display', serif"]);
    const shown = await session.execute(
      'const style = getComputedStyle(document.documentElement); return arguments[0].map((p) => [p, style.getPropertyValue(p).trim().replaceAll(\'"\', "\'")]);',
      expected.map(([property]) => property),
    );
    assert.deepEqual(shown, expected);
  });

  test('Ctrl+\\ and Ctrl+Shift+\\ change the layout and the settings file', async () => {
    await session.pressKeys('\\', { ctrl: true });
    await session.waitFor("return !document.querySelector('.left-sidebar');", 'the left sidebar to go');
    await waitForConfig(home, (c) => c.layout.left_sidebar_visible === false && c.layout.right_sidebar_visible, 'the left sidebar hidden');
    await sleep(300);
    await session.screenshot('main-left-sidebar-hidden');

    await session.pressKeys('\\', { ctrl: true, shift: true });
    await session.waitFor("return !document.querySelector('.right-sidebar') && document.querySelector('.rail-fade-layer');", 'the right rail');
    await waitForConfig(home, (c) => !c.layout.left_sidebar_visible && !c.layout.right_sidebar_visible, 'both sidebars hidden');
    await sleep(300);
    await session.screenshot('main-both-sidebars-hidden');

    await session.pressKeys('\\', { ctrl: true });
    await session.pressKeys('\\', { ctrl: true, shift: true });
    await waitForConfig(home, (c) => c.layout.left_sidebar_visible && c.layout.right_sidebar_visible, 'both sidebars back');
  });

  test('Ctrl+Shift+T walks the four themes, the text fading in step at every depth', async () => {
    for (const theme of ['parchment', 'daylight', 'midnight', 'ember']) {
      // Every frame of the fade, the text of each element of the document against its parent's.
      await session.execute(`
        const pairs = [...document.querySelectorAll('.markdown-content *')].map((e) => [e, e.parentElement]);
        const sheet = document.querySelector('main.content-sheet');
        // The last pair: the sheet's background against the theme's colour, as the root fades it.
        const colours = () => [
          ...pairs.map(([e, p]) => [getComputedStyle(e).color, getComputedStyle(p).color]),
          [getComputedStyle(sheet).backgroundColor, getComputedStyle(document.documentElement).getPropertyValue('--content-bg').trim()],
        ];
        const before = colours();
        const frames = [];
        let switched = null;
        const sample = () => {
          if (switched === null && document.documentElement.dataset.theme === arguments[0]) switched = performance.now();
          if (switched !== null) frames.push(colours());
          if (switched === null || performance.now() - switched < 600) requestAnimationFrame(sample);
          else window.__fade = { before, frames };
        };
        window.__fade = null;
        window.__colours = colours;
        requestAnimationFrame(sample);`, theme);
      await session.pressKeys('t', { ctrl: true, shift: true });
      await session.waitFor(`return document.documentElement.dataset.theme === '${theme}';`, theme);
      await waitForConfig(home, (c) => c.appearance.theme === theme, theme);
      const fade = await session.waitFor('return window.__fade;', `the fade to ${theme}`);
      fade.after = JSON.parse(
        await session.waitFor(
          'const now = JSON.stringify(window.__colours()); const still = now === window.__settled; window.__settled = now; return still && now;',
          `the colours of ${theme} at rest`,
        ),
      );
      // Text that has its parent's colour before and after (inherited) has it in every frame
      // between, and so does the sheet's background the theme's.
      const same = ([a, b]) => a === b;
      const inherited = fade.after.map((pair, i) => same(pair) && same(fade.before[i]));
      assert.ok(inherited.filter(Boolean).length > 10, `the document has nested text: ${inherited.length} elements, ${inherited.filter(Boolean).length} of them with the colour of their parent`);
      assert.ok(inherited.at(-1), `the sheet is drawn in the theme's colour: ${JSON.stringify(fade.after.at(-1))}`);
      const apart = fade.frames.map((frame) => frame.filter((pair, i) => inherited[i] && !same(pair)).length);
      assert.deepEqual(apart.filter((n) => n > 0), [], `text apart from its parent's colour, or the sheet from the theme's, mid-fade, in ${fade.frames.length} frames`);
      await sleep(100);
      await session.screenshot(`theme-${theme}`);
    }
  });

  test('the settings view opens from the bar and Escape closes it', async () => {
    await session.click(await session.find('.bottom-bar .stateful-icon-btn[title="Settings"]'));
    await session.waitFor("return document.querySelector('.app-layout.settings-open .settings-peek');", 'the settings view');
    await sleep(600);
    await session.screenshot('settings-open');
    await session.pressKeys('\uE00C'); // Escape
    await session.waitFor("return !document.querySelector('.app-layout.settings-open');", 'the settings view to close');
  });
});

describe('a settings file that fails to load', () => {
  let home;
  let driver;
  let session;
  const broken = '{"directories": [], "onboarded": tru';

  before(async () => {
    home = await makeHome();
    await mkdir(home.configDir, { recursive: true });
    await writeFile(home.configFile, broken);
    driver = await startDriver(display.display, home);
  });

  after(async () => {
    await session?.end().catch(() => {});
    await driver?.stop();
    await home?.remove();
  });

  test('is kept, never overwritten', async () => {
    session = await driver.newSession();
    await session.waitFor("return document.querySelector('.onboarding');", 'onboarding with the defaults');
    // A layout shortcut during onboarding changes the store only as far as the page knows.
    await session.pressKeys('\\', { ctrl: true });
    await session.screenshot('broken-settings-onboarding');
    await session.click(await session.findByText('button', 'Get Started'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '2';", 'the second screen');
    await session.click(await session.findByText('button', 'Continue'));
    await session.waitFor("return document.querySelector('.onboarding').dataset.step === '3';", 'the third screen');
    await session.click(await session.findByText('button', 'Skip'));
    await waitForConfig(home, (c) => c.onboarded === true, 'onboarded');
    const aside = (await readdir(home.configDir)).filter((name) => name.startsWith('config.json.invalid-'));
    assert.equal(aside.length, 1, 'the unreadable file is kept aside once');
    assert.equal(await readFile(path.join(home.configDir, aside[0]), 'utf8'), broken);
  });
});
