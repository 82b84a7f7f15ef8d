// The Add Source popover's state and actions, apart from its drawing: the source list, and the
// address view that inspects a web address and then subscribes to its feed or saves the page.
// The state lives as long as the page; every way of closing the popover from inside resets it.

import type { UrlInspection } from './generated/types';
import type { CommandResult } from './generated/commands';
import { DEFAULT_ARTICLE_COUNT } from './stores/feeds';

export type SourceView = 'sources' | 'address';

/** What the popover needs from the rest of the page. */
export interface AddSourceDeps {
  inspectUrl(url: string): Promise<CommandResult<UrlInspection>>;
  savePage(url: string): Promise<CommandResult<unknown>>;
  subscribeToFeed(url: string, count: number): Promise<unknown>;
  afterSave(): Promise<void>; // reloads the saved sites, then the feeds
  chooseFolders(): Promise<string | string[] | null>;
  addDirectory(path: string): Promise<void>;
  rescanDirectories(): Promise<void>;
  close(): void;
}

/** The address as inspected: trimmed, with "https://" put in front when it has no scheme; null when empty. */
export function completeAddress(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  return trimmed.startsWith('http://') || trimmed.startsWith('https://') ? trimmed : `https://${trimmed}`;
}

export type EscapeOutcome = 'close' | 'back' | 'clearAndClose';

/** What Escape does, by the view, the focus and whether a result or an error is shown. */
export function escapeOutcome(view: SourceView, focusInField: boolean, somethingShown: boolean): EscapeOutcome {
  if (view === 'sources') return 'close';
  if (!focusInField || somethingShown) return 'back';
  return 'clearAndClose';
}

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}

export class AddSourceModel {
  view = $state<SourceView>('sources');
  address = $state('');
  result = $state<UrlInspection | null>(null);
  error = $state<string | null>(null);
  inspecting = $state(false);
  saving = $state(false);
  count = $state(DEFAULT_ARTICLE_COUNT);

  constructor(private readonly deps: AddSourceDeps) {}

  get busy(): boolean {
    return this.inspecting || this.saving;
  }

  get canSubmit(): boolean {
    return this.address.trim() !== '' && !this.busy;
  }

  /** The error row shows unless the Invalid result's own box carries the text. */
  get errorRow(): string | null {
    return this.result?.kind === 'Invalid' ? null : this.error;
  }

  reset(): void {
    this.view = 'sources';
    this.address = '';
    this.result = null;
    this.error = null;
    this.count = DEFAULT_ARTICLE_COUNT;
  }

  /** Resets and closes, the way every closing from inside the popover goes. */
  dismiss(): void {
    this.reset();
    this.deps.close();
  }

  cancelResult(): void {
    this.result = null;
  }

  async addLocalFolders(): Promise<void> {
    let chosen: string | string[] | null = null;
    try {
      chosen = await this.deps.chooseFolders();
    } catch {
      chosen = null;
    }
    const paths = (Array.isArray(chosen) ? chosen : chosen === null ? [] : [chosen]).filter((path) => path !== '');
    if (paths.length > 0) {
      for (const path of paths) await this.deps.addDirectory(path);
      await this.deps.rescanDirectories();
    }
    this.deps.close();
  }

  async inspect(): Promise<void> {
    if (this.busy) return;
    const address = completeAddress(this.address);
    if (address === null) return;
    this.address = address;
    this.inspecting = true;
    this.result = null;
    this.error = null;
    try {
      const reply = await this.deps.inspectUrl(address);
      if (reply.status === 'ok') {
        this.result = reply.data;
        if (reply.data.kind === 'Invalid') this.error = reply.data.reason;
      } else {
        this.error = reply.error;
      }
    } catch {
      this.error = 'Failed to inspect URL';
    } finally {
      this.inspecting = false;
    }
  }

  /** Closes at once and subscribes in the background; a failure only reaches the console. */
  subscribe(): void {
    const result = this.result;
    const url = result?.kind === 'Feed' ? result.url : result?.kind === 'PageWithFeed' ? result.feed_url : null;
    if (url === null) return;
    const count = this.count;
    this.dismiss();
    this.deps.subscribeToFeed(url, count).catch((failure) => console.error('Subscribe error:', messageOf(failure)));
  }

  async save(): Promise<void> {
    const result = this.result;
    const url = result?.kind === 'PageOnly' ? result.url : result?.kind === 'PageWithFeed' ? result.page_url : null;
    if (url === null || this.saving) return;
    this.saving = true;
    try {
      const reply = await this.deps.savePage(url);
      if (reply.status === 'ok') {
        await this.deps.afterSave();
        this.dismiss();
      } else {
        this.error = reply.error;
      }
    } catch (failure) {
      this.error = (failure instanceof Error && failure.message) || 'Failed to save page';
    } finally {
      this.saving = false;
    }
  }
}
