import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const updater = { check: vi.fn(), downloadAndInstall: vi.fn() };
const appProcess = { restart: vi.fn() };
vi.mock('../bridge', () => ({ updater, appProcess }));

let update: typeof import('./update');

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  updater.check.mockReset();
  updater.downloadAndInstall.mockReset();
  appProcess.restart.mockReset();
  update = await import('./update');
});
afterEach(() => vi.useRealTimers());

const offer = { rid: 7, version: '1.2.0', currentVersion: '1.0.1', date: null, body: null };

describe('update check', () => {
  it('finding nothing returns to idle', async () => {
    updater.check.mockResolvedValue(null);
    await update.checkForUpdate();
    expect(update.updateStatus.current).toEqual({ state: 'idle' });
  });

  it('an offer is downloaded and ready', async () => {
    updater.check.mockResolvedValue(offer);
    updater.downloadAndInstall.mockResolvedValue(null);
    await update.checkForUpdate();
    expect(updater.downloadAndInstall).toHaveBeenCalledWith(7);
    expect(update.updateStatus.current).toEqual({ state: 'ready', version: '1.2.0' });
    await update.checkForUpdate(); // while ready, a check does nothing
    expect(updater.check).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a failing check', () => updater.check.mockRejectedValue('offline'), 'offline'],
    ['a failing check without text', () => updater.check.mockRejectedValue(''), 'Update check failed'],
    ['a failing download', () => (updater.check.mockResolvedValue(offer), updater.downloadAndInstall.mockRejectedValue('')), 'Download failed'],
  ])('%s sets the error and returns to idle 10 s later', async (_, arrange, message) => {
    arrange();
    await update.checkForUpdate();
    expect(update.updateStatus.current).toEqual({ state: 'error', message });
    vi.advanceTimersByTime(9_999);
    expect(update.updateStatus.current.state).toBe('error');
    vi.advanceTimersByTime(1);
    expect(update.updateStatus.current).toEqual({ state: 'idle' });
  });

  it('checks 3 s after start and every four hours', async () => {
    updater.check.mockResolvedValue(null);
    update.scheduleUpdateChecks();
    await vi.advanceTimersByTimeAsync(2_999);
    expect(updater.check).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(updater.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(14_400_000);
    expect(updater.check).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['with its text', 'Failed to execute child process "/opt/doroze/doroze" (No such file or directory)'],
    ['without text', ''],
  ])('a failed restart shows its error %s and stays ready for another try', async (_, failure) => {
    updater.check.mockResolvedValue(offer);
    updater.downloadAndInstall.mockResolvedValue(null);
    await update.checkForUpdate();
    appProcess.restart.mockRejectedValueOnce(failure);
    await update.restartToUpdate();
    const message = failure || 'Restart failed';
    expect(update.updateStatus.current).toEqual({ state: 'ready', version: '1.2.0', message });
    vi.advanceTimersByTime(60_000);
    expect(update.updateStatus.current.state).toBe('ready');
    appProcess.restart.mockResolvedValueOnce(null);
    await update.restartToUpdate();
    expect(appProcess.restart).toHaveBeenCalledTimes(2);
  });
});
