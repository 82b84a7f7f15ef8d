// Starts the real test host with a temporary HOME and XDG folders and drives Debian's Chromium
// against it (headless, fresh profile, no network but loopback).
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { onboardedConfig, writeDocuments } from '../testdata/documents.mjs';

const buildDir = process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build');
const chromiumPath = process.env.DOROZE_CHROMIUM ?? '/usr/bin/chromium';

/** `prepare(home, env)` may write files (settings, documents) before the host starts. */
export async function startHost(prepare = async () => {}) {
  const home = await mkdtemp(path.join(tmpdir(), 'doroze-home-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
  };
  for (const dir of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME, env.XDG_STATE_HOME]) {
    await mkdir(dir, { recursive: true });
  }
  await prepare(home, env);
  const child = spawn(path.join(buildDir, 'doroze-testhost'), ['--stdin'], {
    env,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const first = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('test host did not announce itself')), 60_000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once('exit', (code) => reject(new Error(`test host exited with ${code}`)));
  });
  const match = /^LISTENING (http:\/\/127\.0\.0\.1:\d+\/) TOKEN=([0-9a-f]+)$/.exec(first);
  if (!match) throw new Error(`unexpected first line: ${first}`);
  const [, url, token] = match;
  return {
    url,
    token,
    home,
    // Calls the host's own API (control of the doubles, emitting events) with the token.
    async post(route, body) {
      const response = await fetch(new URL(route, url), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Doroze-Token': token },
        body: JSON.stringify(body ?? {}),
      });
      return { status: response.status, body: await response.json() };
    },
    async stop() {
      child.stdin.end();
      const exited = new Promise((resolve) => child.once('exit', resolve));
      const timeout = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await exited;
      clearTimeout(timeout);
      await rm(home, { recursive: true, force: true });
    },
  };
}

/**
 * A host whose user finished onboarding with a folder of every format's documents (its path is
 * `docs`); `prepare(home, env, docs)` may add files before the host starts.
 */
export async function startOnboardedHost(prepare = async () => {}) {
  let docs;
  const host = await startHost(async (home, env) => {
    docs = path.join(home, 'docs');
    await writeDocuments(docs);
    await mkdir(path.join(env.XDG_CONFIG_HOME, 'doroze'), { recursive: true });
    await writeFile(path.join(env.XDG_CONFIG_HOME, 'doroze', 'config.json'), JSON.stringify(onboardedConfig(docs, 'midnight')));
    await prepare(home, env, docs);
  });
  return { ...host, docs };
}

export async function startBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), 'doroze-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      // Nothing but loopback resolves, whatever a page asks for.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Opens the front end through the login, recording every request the page makes.
export async function openApp(browser, host) {
  const page = await browser.context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`${host.url}__login?token=${host.token}`);
  return { page, requests };
}
