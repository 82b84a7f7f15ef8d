// Drives the real desktop window: an Xvfb display of its own, Debian's WebKitWebDriver on a free
// loopback port, and `doroze --automation` started by the driver with a temporary HOME. Every
// WebDriver request carries its own time-out, since a program that does not allow automation
// leaves the session request hanging.
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const buildDir = process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build');
export const doroze = path.join(buildDir, 'doroze');
export const screenshotDir = path.join(buildDir, 'screenshots');

const REQUEST_MS = 30_000;
const SESSION_MS = 120_000; // a loaded machine can take long to start the program

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Ends a child process (SIGTERM, then SIGKILL after 5 s) and waits for it to go. */
export function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

/** An X display of our own; Xvfb writes the number it took to the pipe on fd 3. */
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 60_000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { display: `:${number}`, stop: () => stopChild(xvfb) };
}

/** Runs xdotool on `display` with `args`; resolves with its output. */
export async function xdotool(display, ...args) {
  const { stdout } = await promisify(execFile)('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  return stdout;
}

/** The ids of the windows shown on `display`. */
export async function visibleWindows(display) {
  const out = await xdotool(display, 'search', '--onlyvisible', '--name', '.*').catch(() => '');
  return out.trim().split('\n').filter(Boolean);
}

async function isDialogSized(display, id) {
  const geometry = await xdotool(display, 'getwindowgeometry', id).catch(() => '');
  const size = /Geometry: (\d+)x(\d+)/.exec(geometry);
  return !!size && Number(size[1]) > 100 && Number(size[2]) > 100;
}

/**
 * The visible windows large enough to be a window or a dialog: a tooltip the pointer left over a
 * titled element shows, and GTK's 1x1 helper windows, are passed over.
 */
export async function visibleDialogs(display) {
  const shown = [];
  for (const id of await visibleWindows(display)) if (await isDialogSized(display, id)) shown.push(id);
  return shown;
}

/**
 * Waits for a window that was not among `shownBefore` (the native dialogs have no title of their
 * own to look for; GTK's 1x1 helper windows that come with them are passed over), gives it the
 * keyboard and resolves with its id once the display says it has it, or '' when none came.
 * GTK builds and focuses a dialog's widgets before it maps the window, so from then on the keys
 * sent reach them in order.
 */
export async function newWindowSince(display, shownBefore, timeout = 20_000) {
  const end = Date.now() + timeout;
  let found = '';
  while (!found && Date.now() < end) {
    for (const id of await visibleWindows(display)) {
      if (!shownBefore.has(id) && (await isDialogSized(display, id))) found = id;
    }
    if (!found) await sleep(200);
  }
  if (!found) return '';
  await xdotool(display, 'windowactivate', '--sync', found).catch(() => {}); // where a window manager runs
  while (Date.now() < end) {
    await xdotool(display, 'windowfocus', '--sync', found).catch(() => {});
    const focused = await xdotool(display, 'getwindowfocus').catch(() => '');
    if (focused.trim() === found) return found;
    await sleep(100);
  }
  return '';
}

/**
 * Answers the native save dialog that opens after `shownBefore` with the path `target`, and
 * resolves with what the program then wrote there (null when nothing came within 20 s).
 */
export async function saveThroughDialog(display, shownBefore, target) {
  const dialog = await newWindowSince(display, shownBefore);
  if (!dialog) throw new Error('the GTK save dialog did not appear');
  await xdotool(display, 'key', '--clearmodifiers', 'ctrl+a');
  await xdotool(display, 'type', '--delay', '20', target);
  await xdotool(display, 'key', 'Return');
  for (let i = 0; i < 100; i++) {
    const written = await readFile(target, 'utf8').catch(() => null);
    if (written !== null) return written;
    await sleep(200);
  }
  return null;
}

/**
 * GTK's file chooser settings for one HOME, kept in a file of its own rather than the desktop's
 * settings service: the chooser opens in the program's working folder (`startDriver`'s `cwd`).
 * A test then chooses that folder with one key. A typed path would not hold: the first "/" makes
 * the chooser build its location field, and keys that arrive before the field is realised are
 * dropped, which on a loaded machine is most of them. Resolves with the environment to start
 * the program in.
 */
export async function pickerOpensInWorkingFolder(home) {
  const dir = path.join(home.env.XDG_CONFIG_HOME, 'glib-2.0', 'settings');
  await mkdir(dir, { recursive: true });
  await writeFile(path.join(dir, 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
  return { GSETTINGS_BACKEND: 'keyfile' };
}

/** Every process now running: its id, its parent's and its short name. */
async function processes() {
  const found = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    const match = stat && /^(\d+) \((.*)\) \S+ (\d+)/s.exec(stat);
    if (match) found.push({ pid: Number(match[1]), comm: match[2], ppid: Number(match[3]) });
  }
  return found;
}

/**
 * The web process of the program a driver started (the page's process, a descendant of the
 * program), with its resident memory now and at its peak, in kB; null when it is not found.
 */
export async function webProcessMemory(driver) {
  const all = await processes();
  const below = (pid) => {
    const out = [];
    for (let queue = [pid]; queue.length > 0; ) {
      const next = queue.shift();
      for (const p of all) if (p.ppid === next) out.push(p), queue.push(p.pid);
    }
    return out;
  };
  const web = below(driver.child.pid).filter((p) => p.comm.startsWith('WebKitWebProces'));
  let best = null;
  for (const p of web) {
    const status = await readFile(`/proc/${p.pid}/status`, 'utf8').catch(() => '');
    const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
    const entry = { pid: p.pid, rssKb: kb('VmRSS'), peakKb: kb('VmHWM') };
    if (!best || entry.peakKb > best.peakKb) best = entry;
  }
  return best;
}

/**
 * A program of its own under `driver`, in a 1200x800 window, with the welcome document shown and
 * the page's own start over (the pieces it loads after its first paint), so that a probe measures
 * a document's opening alone.
 */
export async function startSizedProgram(driver) {
  const session = await driver.newSession();
  await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
  await session.executeAsync(
    "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 1200, height: 800 } }).then(done, done);",
  );
  await session.waitFor('return innerWidth === 1200 && innerHeight === 800;', 'a 1200x800 window');
  await session.waitFor("return performance.getEntriesByName('doroze:later pieces loaded').length > 0;", 'the page done starting');
  await session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
  return session;
}

/** A temporary HOME with its XDG folders, as the program finds its settings there. */
export async function makeHome() {
  const home = await mkdtemp(path.join(tmpdir(), 'doroze-window-'));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
  };
  for (const dir of Object.values(env).slice(1)) await mkdir(dir, { recursive: true });
  return {
    home,
    env,
    configFile: path.join(env.XDG_CONFIG_HOME, 'doroze', 'config.json'),
    configDir: path.join(env.XDG_CONFIG_HOME, 'doroze'),
    /** Starts the next window at this size, as if it had been left so. */
    async windowSize(width, height) {
      const dir = path.join(env.XDG_CONFIG_HOME, 'com.vuro.doroze');
      await mkdir(dir, { recursive: true });
      const main = { width, height, x: 0, y: 0, maximized: false, visible: true, decorated: true, fullscreen: false };
      await writeFile(path.join(dir, '.window-state.json'), JSON.stringify({ main }));
    },
    // The program may still be finishing its cache files as the session ends.
    remove: () => rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }),
  };
}

/** A complete settings record, onboarded, with the given folders. */
/** The home's settings file as it stands, or null while it is missing or half written. */
export async function readConfig(home) {
  try {
    return JSON.parse(await readFile(home.configFile, 'utf8'));
  } catch {
    return null;
  }
}

/** Polls the settings file until `check` accepts it. */
export async function waitForConfig(home, check, what) {
  let config = null;
  for (let i = 0; i < 600; i++) {
    config = await readConfig(home);
    if (config && check(config)) return config;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`config.json never showed ${what}: ${JSON.stringify(config)}`);
}

/** The sidecar the program keeps for the document `file` (its view state), or null while there is none. */
export async function readSidecar(file) {
  try {
    return JSON.parse(await readFile(path.join(path.dirname(file), '.doroze', `${path.basename(file)}.doroze.json`), 'utf8'));
  } catch {
    return null;
  }
}

/** Polls the sidecar of `file` until `check` accepts it. */
export async function waitForSidecar(file, check, what) {
  let sidecar = null;
  for (let i = 0; i < 300; i++) {
    sidecar = await readSidecar(file);
    if (sidecar && check(sidecar)) return sidecar;
    await sleep(100);
  }
  throw new Error(`the sidecar of ${path.basename(file)} never showed ${what}: ${JSON.stringify(sidecar)}`);
}

export function settingsWith(directories, layout = {}) {
  return {
    directories: directories.map((dir) => ({ path: dir, enabled_formats: null })),
    defaults: { enabled_formats: ['plaintext', 'markdown', 'csv', 'json', 'yaml', 'fountain', 'ini', 'code'] },
    appearance: { theme: 'midnight', font: 'serif', font_size: 18, vibrancy: false },
    layout: {
      left_sidebar_width: 260,
      right_sidebar_width: 260,
      island_position: 'Bottom',
      left_sidebar_visible: true,
      right_sidebar_visible: true,
      ...layout,
    },
    onboarded: true,
  };
}

/**
 * The environment the program runs in for one HOME: every address outside loopback goes to a
 * closed local port, so nothing it asks for (the update check, the web fonts) leaves the machine.
 */
export function programEnv(display, home, extra = {}) {
  const env = {
    ...process.env,
    ...home.env,
    ...extra,
    DISPLAY: display,
    NO_AT_BRIDGE: '1', // no accessibility bus on this display
    http_proxy: 'http://127.0.0.1:9',
    https_proxy: 'http://127.0.0.1:9',
    HTTP_PROXY: 'http://127.0.0.1:9',
    HTTPS_PROXY: 'http://127.0.0.1:9',
    no_proxy: '127.0.0.1,localhost',
    NO_PROXY: '127.0.0.1,localhost',
  };
  delete env.WAYLAND_DISPLAY;
  return env;
}

/**
 * The program started on its own, with no driver (WebKitWebDriver ends its session with the
 * page's process), its start-up traced: `log()` is what it wrote on stderr so far, `paints()` how
 * many times the page has painted its main view.
 */
export function startTracedProgram(display, home) {
  let log = '';
  const child = spawn(doroze, [], { env: { ...programEnv(display, home), DOROZE_STARTUP_TRACE: '1' }, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderr.on('data', (chunk) => (log += chunk));
  return { child, log: () => log, paints: () => (log.match(/ page main-painted$/gm) ?? []).length };
}

/**
 * WebKitWebDriver for one HOME; the program inherits the driver's environment (programEnv, with
 * `extra` over it) and its working folder (`cwd`, this process's unless given).
 */
export async function startDriver(display, home, extra = {}, { cwd } = {}) {
  const port = await freePort();
  const env = programEnv(display, home, extra);
  const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, cwd, stdio: ['ignore', 'ignore', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  const driver = new Driver(base, child);
  for (let i = 0; i < 600; i++) {
    try {
      await driver.request('GET', '/status', undefined, 2_000);
      return driver;
    } catch {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
      await sleep(100);
    }
  }
  throw new Error('WebKitWebDriver did not answer');
}

export class Driver {
  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  async request(method, route, body, timeout = REQUEST_MS) {
    const response = await fetch(this.base + route, {
      method,
      headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const reply = await response.json();
    if (!response.ok) {
      throw new Error(`${method} ${route}: ${reply.value?.error ?? response.status}: ${reply.value?.message ?? ''}`);
    }
    return reply.value;
  }

  /**
   * Starts the program (or another build of it) under automation; resolves once its page has
   * loaded. `proxy` ("HOST:PORT") is where the page's web requests go: a closed port unless a test
   * listens there.
   */
  async newSession({ binary = doroze, proxy = '127.0.0.1:9' } = {}) {
    const value = await this.request(
      'POST',
      '/session',
      {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary, args: ['--automation'] },
            proxy: { proxyType: 'manual', httpProxy: proxy, sslProxy: proxy },
          },
        },
      },
      SESSION_MS,
    );
    return new Session(this, value.sessionId);
  }

  stop() {
    return stopChild(this.child);
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  request(method, route, body, timeout) {
    return this.driver.request(method, `/session/${this.id}${route}`, body, timeout);
  }

  execute(script, ...args) {
    return this.request('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, ...args) {
    return this.request('POST', '/execute/async', { script, args });
  }

  /** Polls `script` in the page until it returns a truthy value, which it resolves with. */
  async waitFor(script, what, timeout = 60_000, ...args) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.execute(script, ...args);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(100);
    }
    throw new Error(`waited in vain for ${what} (last: ${last})`);
  }

  /**
   * Runs `script` in the page two animation frames from now and resolves with what it returns.
   * The frames are asked for: under Xvfb the page draws only when asked, and a transition
   * stands where it is between frames.
   */
  async afterFrames(script, ...args) {
    const value = await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       const look = () => { ${script} };
       requestAnimationFrame(() => requestAnimationFrame(() => { try { done({ value: look() }); } catch (e) { done({ error: String(e) }); } }));`,
      ...args,
    );
    if ('error' in value) throw new Error(value.error);
    return value.value;
  }

  /** As waitFor, with each look two frames after the last (see afterFrames). */
  async waitAcrossFrames(script, what, timeout = 20_000, ...args) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.afterFrames(script, ...args);
        if (last) return last;
      } catch (e) {
        last = e;
        await sleep(100);
      }
    }
    throw new Error(`waited in vain for ${what} (last: ${last instanceof Error ? last : JSON.stringify(last)})`);
  }

  /**
   * Resolves with what `script` returns once two looks two frames apart agree: whatever was
   * still moving what it reads (a smooth scroll, a transition, a measure) has come to rest.
   */
  async waitForSteady(script, what, timeout = 20_000, ...args) {
    const end = Date.now() + timeout;
    let before;
    while (Date.now() < end) {
      const now = JSON.stringify(await this.afterFrames(script, ...args));
      if (now === before) return JSON.parse(now);
      before = now;
    }
    throw new Error(`${what} never came to rest (last: ${before})`);
  }

  /**
   * Waits until nothing in the element `css` (in the whole page when null) slides or fades: no
   * transition or finite animation of it runs. A spinner's endless one does not count.
   */
  waitForRest(css, what, timeout = 20_000) {
    return this.waitAcrossFrames(
      `const within = arguments[0] === null ? document.documentElement : document.querySelector(arguments[0]);
       if (!within) return false;
       return !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity && within.contains(a.effect?.target ?? null));`,
      `${what} at rest`,
      timeout,
      css,
    );
  }

  /**
   * Waits until the page is drawn in `theme`'s own colours: the theme named on the root, the
   * root's fade of its colours over (the root loses its data-theme-fading mark a frame after)
   * and no transition left running in the page. A colour read before then is one of the fade's.
   */
  async waitForThemeSettled(theme, timeout = 20_000) {
    const end = Date.now() + timeout;
    let state;
    while (Date.now() < end) {
      state = await this.afterFrames(
        `const root = document.documentElement;
         const running = document.getAnimations().filter((a) => 'transitionProperty' in a && a.playState === 'running');
         return { theme: root.dataset.theme, fading: 'themeFading' in root.dataset, running: running.map((a) => a.transitionProperty) };`,
      );
      if (state.theme === theme && !state.fading && state.running.length === 0) return;
    }
    throw new Error(`the colours of ${theme} never came to rest: ${JSON.stringify(state)}`);
  }

  /**
   * Opens `file` the way the library does and waits for `selector` in its viewer, then for the
   * sheet to have drawn it whole and brought it to its stored place: only then do a test's
   * scrolls count as the reader's.
   */
  async openDocument(file, selector) {
    await this.executeAsync(
      'const done = arguments[arguments.length - 1]; window.__dorozeTest.openDocument(arguments[0]).then(() => done(true), (e) => done(String(e)));',
      file,
    );
    await this.waitFor(`return document.querySelector(${JSON.stringify(selector)}) !== null;`, `${file} in ${selector}`);
    // The place is restored in animation frames, which a loaded display draws only when asked.
    await this.waitAcrossFrames(
      "return document.querySelector('main.content-sheet')?.dataset.restoredFor === arguments[0];",
      `${file} settled`,
      20_000,
      file,
    );
  }

  async find(css) {
    const value = await this.request('POST', '/element', { using: 'css selector', value: css });
    return Object.values(value)[0];
  }

  async findByText(tag, text) {
    const value = await this.request('POST', '/element', { using: 'xpath', value: `//${tag}[contains(normalize-space(.), "${text}")]` });
    return Object.values(value)[0];
  }

  /**
   * Clicks an element. A click refused because the element is still sliding or fading in dispatches
   * nothing, so it is tried again for a while before the refusal counts.
   */
  async click(element, timeout = 10_000) {
    const end = Date.now() + timeout;
    for (;;) {
      try {
        return await this.request('POST', `/element/${element}/click`, {});
      } catch (e) {
        if (!/not interactable/.test(e.message) || Date.now() > end) throw e;
        await sleep(100);
      }
    }
  }

  /** Types `text` into an element, as key presses. */
  type(element, text) {
    return this.request('POST', `/element/${element}/value`, { text });
  }

  /**
   * Moves the mouse through `steps`, each { x, y } in window coordinates with an optional
   * `press` ('down' or 'up') after the move and an optional `pause` in ms before it.
   */
  pointer(steps) {
    const actions = [];
    for (const step of steps) {
      if (step.pause) actions.push({ type: 'pause', duration: step.pause });
      if (step.x !== undefined) {
        actions.push({ type: 'pointerMove', duration: step.duration ?? 0, origin: 'viewport', x: Math.round(step.x), y: Math.round(step.y) });
      }
      if (step.press) actions.push({ type: step.press === 'down' ? 'pointerDown' : 'pointerUp', button: 0 });
    }
    return this.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  }

  /** Presses `key` with the named modifiers held (WebDriver key codes). */
  pressKeys(key, { ctrl = false, shift = false } = {}) {
    const held = [ctrl && '\uE009', shift && '\uE008'].filter(Boolean);
    const actions = [
      ...held.map((value) => ({ type: 'keyDown', value })),
      { type: 'keyDown', value: key },
      { type: 'keyUp', value: key },
      ...held.reverse().map((value) => ({ type: 'keyUp', value })),
    ];
    return this.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  /** Walks the theme shortcut (Ctrl+Shift+T) until the page shows `theme`, its fade over. */
  async cycleThemeTo(theme) {
    await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       const current = () => document.documentElement.dataset.theme;
       const step = () => current() === arguments[0] ? done(true) : (dispatchEvent(new KeyboardEvent('keydown', { key: 'T', code: 'KeyT', ctrlKey: true, shiftKey: true, bubbles: true })), setTimeout(step, 150));
       step();`,
      theme,
    );
    await this.waitForThemeSettled(theme);
  }

  /** Saves what the window shows as build/screenshots/<name>.png, after two animation frames. */
  async screenshot(name) {
    await this.executeAsync(
      'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
    );
    const png = await this.request('GET', '/screenshot');
    await mkdir(screenshotDir, { recursive: true });
    await writeFile(path.join(screenshotDir, `${name}.png`), Buffer.from(png, 'base64'));
  }

  /** Ends the session; the driver closes the window and the program ends. */
  end() {
    return this.request('DELETE', '');
  }
}
