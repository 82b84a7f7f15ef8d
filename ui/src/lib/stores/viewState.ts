// The current document's sidecar and the view state kept in it, as the viewers read and change
// them. The session (session/documentSession.svelte.ts) fetches the sidecar for each document,
// merges view changes into it and saves it, bound to its own document.

import type { Sidecar, ViewState } from '../generated/types';
import type { LeavingCheck } from '../session/documentSession.svelte';
import { session } from '../session/session';

export { SAVE_DELAY_MS, defaultViewState } from '../session/documentSession.svelte';

/** The current document's sidecar, or null (none yet, none on disk, or fetching failed). */
export const currentSidecar: { readonly current: Sidecar | null } = {
  get current() {
    return session.sidecar;
  },
};

/** The document whose sidecar fetch has completed into `currentSidecar`; null while one is out. */
export const sidecarFetchedFor = session.view('sidecarFor');

/** The current document's view state, or the defaults. */
export const currentViewState = (): ViewState => session.currentViewState();

/** Merges `changes` into the current document's view state and schedules its save. */
export const updateViewState = (changes: Partial<ViewState>): void => session.updateViewState(changes);

/** Restarts the 500 ms wait after which the sidecar is saved for its own document. */
export const scheduleSidecarSave = (): void => session.scheduleSidecarSave();

/** Sends a save still waiting, at once, for the document it belongs to. */
export const flushSidecarSave = (): void => session.flushSidecarSave();

/** Asked, as a document is left, for a view change not yet reported (a scroll whose event is still due). */
export const onLeavingDocument = (check: LeavingCheck): (() => void) => session.onLeavingDocument(check);
