// What the window benches share: medians with their spread, the clock of a process's start and
// its CPU time, a session bus, and a program started as the user starts it that reports its
// start-up steps.
import { spawn } from 'node:child_process';
import { access, constants, readFile, readdir } from 'node:fs/promises';
import path from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Epoch milliseconds, finer than Date.now(). */
export const now = () => performance.timeOrigin + performance.now();

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** "median 12.3 ms (min 10.1, max 15.0, n 5)", with `digits` decimals and `unit`. */
export function spread(values, { unit = 'ms', digits = 0 } = {}) {
  if (values.length === 0) return 'no figures';
  const f = (v) => v.toFixed(digits);
  return `median ${f(median(values))} ${unit} (min ${f(Math.min(...values))}, max ${f(Math.max(...values))}, n ${values.length})`;
}

/** Whether the program would composite here: it does when it may open a GPU render node. */
export async function hasRenderNode() {
  const names = await readdir('/dev/dri').catch(() => []);
  for (const name of names.filter((n) => n.startsWith('renderD'))) {
    if (await access(path.join('/dev/dri', name), constants.R_OK | constants.W_OK).then(() => true, () => false)) return true;
  }
  return false;
}

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

// Fields of a stat file (/proc/<pid>/stat, or a thread's under /proc/<pid>/task) after the
// command name (which may hold spaces and parentheses).
async function statFields(file) {
  const stat = await readFile(file, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** Epoch milliseconds at which process `pid` started (10 ms steps). */
export async function processStart(pid) {
  const startTicks = Number((await statFields(`/proc/${pid}/stat`))[19]);
  const upSeconds = Number((await readFile('/proc/uptime', 'utf8')).split(' ')[0]);
  return Date.now() - (upSeconds - startTicks / TICKS_PER_SECOND) * 1000;
}

/** The ids of a process's children, of every one of its threads. */
export async function childrenOf(pid) {
  const tasks = await readdir(`/proc/${pid}/task`).catch(() => []);
  const children = [];
  for (const task of tasks) {
    const text = await readFile(`/proc/${pid}/task/${task}/children`, 'utf8').catch(() => '');
    children.push(...text.trim().split(/\s+/).filter(Boolean).map(Number));
  }
  return children;
}

/** `pid` and all its descendants, each with its command name. */
export async function processTree(pid) {
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const next = queue.shift();
    const name = (await readFile(`/proc/${next}/comm`, 'utf8').catch(() => '?')).trim();
    found.push({ pid: next, name });
    queue.push(...(await childrenOf(next)));
  }
  return found;
}

// CPU milliseconds (user and system) in a stat file so far; 0 once its process is gone.
async function cpuMs(file) {
  try {
    const fields = await statFields(file);
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS_PER_SECOND;
  } catch {
    return 0;
  }
}

/** CPU seconds (user and system, all threads) a process has used so far; 0 once it is gone. */
export async function cpuSeconds(pid) {
  return (await cpuMs(`/proc/${pid}/stat`)) / 1000;
}

/** CPU milliseconds the main thread of process `pid` has used so far; 0 once it is gone. */
export function mainThreadCpuMs(pid) {
  return cpuMs(`/proc/${pid}/task/${pid}/stat`);
}

/** A session bus of our own, as a desktop session has; resolves with its address and a stop. */
export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.once('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { address, stop: () => daemon.kill('SIGTERM') };
}

/**
 * Starts `binary` with DOROZE_STARTUP_TRACE set to `trace` ("exit" ends it once the main view has
 * painted, "1" keeps it running) and resolves, once the page reports its paint, with the child
 * and each step's time from the spawn (see src/platform/gtk/startup_trace.hpp).
 */
export function startTraced(binary, env, { trace = '1', args = [], timeoutMs = 60_000 } = {}) {
  return new Promise((resolve, reject) => {
    const spawned = now();
    const child = spawn(binary, args, { env: { ...env, DOROZE_STARTUP_TRACE: trace }, stdio: ['ignore', 'ignore', 'pipe'] });
    let text = '';
    const steps = {};
    let settled = false;
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`the main view never painted within ${timeoutMs} ms:\n${text}`));
    }, timeoutMs);
    const fail = (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      reject(error);
    };
    let line = '';
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const lines = (line + chunk).split('\n');
      line = lines.pop();
      for (const whole of lines) {
        const step = /^doroze-startup: ([\d.]+) (\S+) (.+)$/.exec(whole);
        if (step) steps[step[3]] ??= Number(step[1]) - spawned;
      }
      if (!settled && steps['page main-painted'] !== undefined && trace !== 'exit') {
        settled = true;
        clearTimeout(timer);
        resolve({ child, steps });
      }
    });
    child.once('exit', () => {
      if (settled) return;
      if (steps['page main-painted'] === undefined) return fail(new Error(`the main view never painted:\n${text}`));
      settled = true;
      clearTimeout(timer);
      resolve({ child, steps });
    });
  });
}
