// The update check: its state for the bottom bar and the settings panel, and the steps that
// move it. The updater itself (check, signed download and install) lives in the program.

import { PageState } from '../pageState.svelte';
import { appProcess, updater, type Update } from '../bridge';

export type UpdateStatus =
  | { state: 'idle' }
  | { state: 'checking' }
  | { state: 'available'; version: string }
  | { state: 'downloading'; version: string }
  // `message`: why the last restart failed; the update stays ready for another try.
  | { state: 'ready'; version: string; message?: string }
  | { state: 'error'; message: string };

export const updateStatus = new PageState<UpdateStatus>({ state: 'idle' });

export const FIRST_CHECK_DELAY_MS = 3_000;
export const CHECK_INTERVAL_MS = 14_400_000;
export const ERROR_SHOWN_MS = 10_000;

let pendingUpdate: Update | null = null;

function messageOf(failure: unknown, fallback: string): string {
  if (typeof failure === 'string' && failure) return failure;
  if (failure instanceof Error && failure.message) return failure.message;
  return fallback;
}

function failed(message: string): void {
  updateStatus.set({ state: 'error', message });
  setTimeout(() => updateStatus.set({ state: 'idle' }), ERROR_SHOWN_MS);
}

export async function checkForUpdate(): Promise<void> {
  const { state } = updateStatus.now;
  if (state === 'downloading' || state === 'ready') return;
  updateStatus.set({ state: 'checking' });
  let update: Update | null;
  try {
    update = await updater.check();
  } catch (e) {
    failed(messageOf(e, 'Update check failed'));
    return;
  }
  if (!update) {
    updateStatus.set({ state: 'idle' });
    return;
  }
  pendingUpdate = update;
  updateStatus.set({ state: 'available', version: update.version });
  await installUpdate();
}

export async function installUpdate(): Promise<void> {
  const update = pendingUpdate;
  if (!update) return;
  updateStatus.set({ state: 'downloading', version: update.version });
  try {
    await updater.downloadAndInstall(update.rid);
  } catch (e) {
    failed(messageOf(e, 'Download failed'));
    return;
  }
  updateStatus.set({ state: 'ready', version: update.version });
}

export async function restartToUpdate(): Promise<void> {
  try {
    await appProcess.restart();
  } catch (e) {
    // The program runs on as it is; the user sees why and may try again.
    const message = messageOf(e, 'Restart failed');
    const now = updateStatus.now;
    if (now.state === 'ready') updateStatus.set({ state: 'ready', version: now.version, message });
    else failed(message);
  }
}

/** The first check 3 s from now, then every four hours for the life of the page. */
export function scheduleUpdateChecks(): void {
  setTimeout(() => void checkForUpdate(), FIRST_CHECK_DELAY_MS);
  setInterval(() => void checkForUpdate(), CHECK_INTERVAL_MS);
}
