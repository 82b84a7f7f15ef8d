// The open document's life on the page, in one place: which document is shown with its parsed
// content, openings that overtake each other, the reload after a change on disk, closing to the
// library view, the welcome document, the document's sidecar with its view state, and the
// context its viewer publishes. Each value is one `$state` field, read through its getter and
// changed only by the methods here; the views the rest of the page reads (`stores/document`,
// `stores/viewState`, `stores/sidebarContext`) are getters on them.
//
// Openings may overlap (two clicks in quick succession, a reload after a change on disk): an
// answer is applied only when no later opening, closing or reload has started since it was asked
// for, so the document shown is always the one the user chose last.
//
// The sidecar is fetched whenever another document becomes current; a view change merges into
// it and is saved 500 ms after the last change. Every save is bound to the document whose sidecar
// the session held when the change was made: leaving a document takes its last changes and sends
// its pending save at once, and a sidecar answer for a document no longer current is dropped, so
// no document ever receives another one's view state.

import { untrack } from 'svelte';
import { orNull } from '../calls';
import type { CommandResult } from '../generated/commands';
import type { ParsedContent, Sidecar, ViewState } from '../generated/types';
import type { SheetMeasure, SidebarContext } from './sidebarContext';
import { jsonPreview } from '../viewers/jsonPreview';
import { markdownPreview } from '../viewers/markdownPreview';
import { builtInWelcome } from '../welcome';

export const SAVE_DELAY_MS = 500;

/** The commands a session calls. */
export interface SessionCommands {
  openFile(path: string): Promise<CommandResult<ParsedContent>>;
  recordFileOpen(path: string): Promise<CommandResult<null>>;
  openWelcome(): Promise<CommandResult<[string, ParsedContent]>>;
  getSidecar(path: string): Promise<CommandResult<Sidecar | null>>;
  saveSidecar(path: string, sidecar: Sidecar): Promise<CommandResult<null>>;
}

export interface SessionDeps {
  commands: SessionCommands;
  /** The library view took the place of a document (it refreshes its lists). */
  libraryShown(): void;
  /**
   * Until the returned function is called, gives `listener` the start of the answer's JSON text
   * to the opening of `path` as soon as it arrives, before the whole answer (`previewAnswer` of
   * the bridge); without it nothing is shown early.
   */
  previewOpening?(path: string, listener: (start: string) => void): () => void;
}

/** The answer to `open_welcome`: the document, an error answer, or no back end to ask. */
export type WelcomeReply =
  | { kind: 'ok'; path: string; content: ParsedContent }
  | { kind: 'error' }
  | { kind: 'unreachable' };

/** Asked, as a document is left, for a view change not yet reported (a scroll whose event is still due). */
export type LeavingCheck = (path: string) => Partial<ViewState> | null;

/** Whether an error answer of `open_file` says that no file (or no folder on its way) is there. */
export function isMissingFileError(error: unknown): boolean {
  return typeof error === 'string' && /\(os error (2|20)\)$/.test(error);
}

export function defaultViewState(): ViewState {
  return { scroll_position: 0, collapsed_keys: [], column_widths: null, sort_column: null, sort_direction: null };
}

function newSidecar(): Sidecar {
  return { version: 1, view: null, annotations: [] };
}

/** The values of the session that code outside the page's drawing follows step by step. */
export interface Followed {
  file: string | null;
  content: ParsedContent | null;
  sidecarFor: string | null;
  drawn: unknown;
}

/**
 * A read-only view of one followed value: `current` for runes readers, and `subscribe` for code
 * that must act at each step the session takes, in its order and before the page is drawn again
 * (the sheet takes the reader's place in the content about to be replaced).
 */
export interface FollowedValue<T> {
  readonly current: T;
  subscribe(run: (value: T) => void): () => void;
}

// As a writable store tells its subscribers: at every change, and at every set of an object.
const changed = (before: unknown, after: unknown) => !Object.is(before, after) || (typeof after === 'object' && after !== null) || typeof after === 'function';

export class DocumentSession {
  // Documents are large and are replaced whole, never changed in place: every value is raw.
  #file = $state.raw<string | null>(null);
  #content = $state.raw<ParsedContent | null>(null);
  #sidecar = $state.raw<Sidecar | null>(null);
  #sidecarFor = $state.raw<string | null>(null);
  #context = $state.raw<SidebarContext | null>(null);
  // The same context as the viewer published it, without the measure: it changes only when the
  // viewer's context does, not with every scrolled frame.
  #published = $state.raw<SidebarContext | null>(null);
  #drawn = $state.raw<unknown>(null);

  readonly #followers: { [K in keyof Followed]: Set<(value: Followed[K]) => void> } = {
    file: new Set(),
    content: new Set(),
    sidecarFor: new Set(),
    drawn: new Set(),
  };

  readonly #commands: SessionCommands;
  readonly #libraryShown: () => void;
  readonly #previewOpening: NonNullable<SessionDeps['previewOpening']>;
  // The starts of long documents shown while the rest of them arrives.
  readonly #previews = new WeakSet<ParsedContent>();

  // Openings and reloads.
  #openings = 0; // bumped by every opening and closing
  #reloads = 0;
  #welcomeAsked = 0; // the opening the welcome document was asked for in

  // The sidecar and its saves.
  #owner: string | null = null; // the document the held sidecar belongs to
  #fetches = 0; // only the latest fetch's answer is taken
  #early: Partial<ViewState> | null = null; // changes made before the sidecar arrived
  #pending: { path: string; timer: ReturnType<typeof setTimeout> } | null = null;
  readonly #saving = new Map<string, Promise<unknown>>(); // saves sent and not yet answered, by document
  // The sidecar of the document being opened, asked for with it (see `open`).
  #ahead: { path: string; answer: Promise<Sidecar | null> } | null = null;
  readonly #leavingChecks = new Set<LeavingCheck>();

  // The context.
  #measure: SheetMeasure = {};
  #publisher: symbol | null = null;

  constructor(deps: SessionDeps) {
    this.#commands = deps.commands;
    this.#libraryShown = deps.libraryShown;
    this.#previewOpening = deps.previewOpening ?? (() => () => {});
  }

  // For runes readers, which are drawn again when these change. The methods below read the
  // session untracked, so that a viewer's effect may call them without coming to depend on what
  // they read (an effect that read what it goes on to set would run again at every change).
  get file(): string | null {
    return this.#file;
  }
  get content(): ParsedContent | null {
    return this.#content;
  }
  get sidecar(): Sidecar | null {
    return this.#sidecar;
  }
  /** The document whose sidecar fetch has completed into `sidecar`; null while one is out. */
  get sidecarFor(): string | null {
    return this.#sidecarFor;
  }
  get context(): SidebarContext | null {
    return this.#context;
  }
  /** The context without the sheet's measure, for readers that do not follow the scroll. */
  get publishedContext(): SidebarContext | null {
    return this.#published;
  }
  /** The data of the content the viewer on display has drawn. */
  get drawn(): unknown {
    return this.#drawn;
  }

  /**
   * Calls `run` with the value of `key` now, then at once at each change, inside the step that
   * makes it (runes readers hear only at the next flush, after later steps). Returns the function
   * that stops it.
   */
  follow<K extends keyof Followed>(key: K, run: (value: Followed[K]) => void): () => void {
    const followers = this.#followers[key];
    untrack(() => run(this[key] as Followed[K]));
    followers.add(run);
    return () => followers.delete(run);
  }

  /** The read-only view of a followed value, for the page's modules. */
  view<K extends keyof Followed>(key: K): FollowedValue<Followed[K]> {
    const read = () => this[key] as Followed[K];
    return {
      get current() {
        return read();
      },
      subscribe: (run) => this.follow(key, run),
    };
  }

  #tell<K extends keyof Followed>(key: K, before: Followed[K], after: Followed[K]): void {
    if (!changed(before, after)) return;
    // Followers run untracked: a step taken inside a viewer's effect does not make it depend on what they read.
    untrack(() => {
      for (const run of [...this.#followers[key]]) run(after);
    });
  }

  #setFile(path: string | null): void {
    const before = untrack(() => this.#file);
    this.#file = path;
    this.#tell('file', before, path);
  }

  #setContent(content: ParsedContent | null): void {
    const before = untrack(() => this.#content);
    this.#content = content;
    this.#tell('content', before, content);
  }

  #setSidecar(sidecar: Sidecar | null, path: string | null): void {
    const before = untrack(() => this.#sidecarFor);
    this.#sidecar = sidecar;
    this.#sidecarFor = path;
    this.#tell('sidecarFor', before, path);
  }

  // The values as they stand, for the methods' own steps.
  get #fileNow(): string | null {
    return untrack(() => this.#file);
  }
  get #sidecarNow(): Sidecar | null {
    return untrack(() => this.#sidecar);
  }
  get #publishedNow(): SidebarContext | null {
    return untrack(() => this.#published);
  }

  // ---- The document shown -------------------------------------------------------------------

  /** Makes `path` the current document with `content`; leaving another one settles its view state first. */
  show(path: string | null, content: ParsedContent | null): void {
    if (path !== this.#fileNow) this.#switchSidecar(this.#fileNow, path);
    this.#setFile(path);
    this.#setContent(content);
  }

  /**
   * Opens a document from the library view, the spotlight, the tree or the feeds; a failure changes
   * nothing. The start of a long Markdown or JSON document is shown as soon as it arrives (a
   * preview, see `isPreview`), and the whole document replaces it.
   */
  async open(path: string): Promise<void> {
    const mine = ++this.#openings;
    // Its sidecar is asked for at once, not once the document has come, so that the start of a
    // long document is drawn as it arrives; after any save of it still under way.
    this.#ahead = path === this.#fileNow ? null : { path, answer: this.#askSidecar(path) };
    let shownBefore = null as [string | null, ParsedContent | null] | null; // set in the preview's callback
    const stopPreview = this.#previewOpening(path, (start) => {
      const preview = markdownPreview(start) ?? jsonPreview(start);
      if (preview === null || mine !== this.#openings) return;
      shownBefore ??= [this.#fileNow, untrack(() => this.#content)];
      this.#previews.add(preview);
      this.show(path, preview);
    });
    let content: ParsedContent | null;
    try {
      content = await orNull(() => this.#commands.openFile(path));
    } finally {
      stopPreview();
    }
    if (mine !== this.#openings) return;
    if (content === null) {
      if (this.#ahead?.path === path) this.#ahead = null;
      if (shownBefore) this.show(...shownBefore); // what was shown before the preview comes back
      return;
    }
    this.show(path, content);
    // An opening is recorded only once it succeeded; a failure leaves only the recent list behind.
    await orNull(() => this.#commands.recordFileOpen(path));
  }

  /** Shows the library view. */
  close(): void {
    ++this.#openings;
    const wasOpen = this.#fileNow !== null;
    this.show(null, null);
    if (wasOpen) this.#libraryShown();
  }

  /**
   * Opens the current document again after it changed on disk: a success replaces its content
   * (unless `stale` says, as it comes, that a newer reload follows), a document no longer there
   * (deleted, or moved with its folder) is closed, as is one that cannot be asked for at all;
   * another error answer keeps what is shown. Resolves with whether new content was shown.
   */
  async reload(stale: () => boolean = () => false): Promise<boolean> {
    const path = this.#fileNow;
    if (path === null) return false;
    const mine = this.#openings;
    const reload = ++this.#reloads;
    const current = () => mine === this.#openings && reload === this.#reloads;
    let reply;
    try {
      reply = await this.#commands.openFile(path);
    } catch {
      if (current()) this.close();
      return false;
    }
    if (!current()) return false;
    if (reply.status !== 'ok') {
      if (isMissingFileError(reply.error)) this.close();
      return false;
    }
    if (stale()) return false;
    this.#setContent(reply.data);
    return true;
  }

  async fetchWelcome(): Promise<WelcomeReply> {
    this.#welcomeAsked = ++this.#openings;
    try {
      const reply = await this.#commands.openWelcome();
      if (reply.status !== 'ok') return { kind: 'error' };
      const [path, content] = reply.data;
      return { kind: 'ok', path, content };
    } catch {
      return { kind: 'unreachable' };
    }
  }

  /**
   * Shows the welcome document, unless the user chose one meanwhile. An error answer leaves the
   * library view; only a page that cannot call the back end at all shows the built-in copy.
   */
  displayWelcome(reply: WelcomeReply): void {
    if (this.#welcomeAsked !== this.#openings) return;
    if (reply.kind === 'ok') {
      this.show(reply.path, reply.content);
    } else if (reply.kind === 'unreachable') {
      const welcome = builtInWelcome();
      this.show(welcome.path, welcome.content);
    }
  }

  /** Whether `content` is only the start of its document, shown until the whole has arrived. */
  isPreview(content: ParsedContent | null): boolean {
    return content !== null && this.#previews.has(content);
  }

  /** The viewer on display has drawn `data` (the sheet restores the place once it has). */
  markDrawn(data: unknown): void {
    const before = untrack(() => this.#drawn);
    this.#drawn = data;
    this.#tell('drawn', before, data);
  }

  // ---- The sidecar and its view state -------------------------------------------------------

  #switchSidecar(left: string | null, next: string | null): void {
    if (left !== null) this.#takeLastChanges(left);
    this.flushSidecarSave();
    if (next === null) return; // the library view: the session keeps the sidecar it has
    this.#fetches++;
    this.#owner = null;
    this.#early = null;
    this.#setSidecar(null, null);
    void this.#fetchSidecar(next);
  }

  /** The sidecar of `path` (null when it has none or the call fails: the defaults apply), read after its saves under way. */
  #askSidecar(path: string): Promise<Sidecar | null> {
    const ask = () => orNull(() => this.#commands.getSidecar(path));
    const saving = this.#saving.get(path);
    return saving ? saving.then(ask) : ask();
  }

  async #fetchSidecar(path: string): Promise<void> {
    const mine = this.#fetches;
    const ahead = this.#ahead?.path === path ? this.#ahead.answer : null;
    this.#ahead = null;
    const sidecar = await (ahead ?? this.#askSidecar(path));
    if (mine !== this.#fetches) return; // another document became current meanwhile
    this.#owner = path;
    this.#setSidecar(sidecar, path);
    if (this.#early) {
      const changes = this.#early;
      this.#early = null;
      this.updateViewState(changes);
    }
  }

  /** The current document's view state, or the defaults. */
  currentViewState(): ViewState {
    const path = this.#fileNow;
    const view = path !== null && this.#owner === path ? this.#sidecarNow?.view : null;
    return { ...(view ?? defaultViewState()), ...(this.#early ?? {}) };
  }

  /** Merges `changes` into the current document's view state and schedules its save. */
  updateViewState(changes: Partial<ViewState>): void {
    const path = this.#fileNow;
    if (path === null) return;
    if (this.#owner !== path) {
      this.#early = { ...(this.#early ?? {}), ...changes }; // kept until the document's own sidecar is in
      return;
    }
    this.#mergeView(changes);
  }

  #mergeView(changes: Partial<ViewState>): void {
    const sidecar = this.#sidecarNow ?? newSidecar();
    this.#sidecar = { ...sidecar, view: { ...(sidecar.view ?? defaultViewState()), ...changes } };
    this.scheduleSidecarSave();
  }

  /** Restarts the 500 ms wait after which the sidecar is saved for its own document. */
  scheduleSidecarSave(): void {
    if (this.#pending) clearTimeout(this.#pending.timer);
    this.#pending = null;
    const path = this.#owner;
    if (path === null) return;
    this.#pending = { path, timer: setTimeout(() => this.#sendSave(path), SAVE_DELAY_MS) };
  }

  #sendSave(path: string): void {
    this.#pending = null;
    const sidecar = this.#sidecarNow;
    if (this.#owner !== path || sidecar === null) return;
    // A failure is ignored: the session keeps the change and the next change saves it again.
    const saved = orNull(() => this.#commands.saveSidecar(path, sidecar));
    this.#saving.set(path, saved);
    void saved.then(() => {
      if (this.#saving.get(path) === saved) this.#saving.delete(path);
    });
  }

  /** Sends a save still waiting, at once, for the document it belongs to. */
  flushSidecarSave(): void {
    if (!this.#pending) return;
    clearTimeout(this.#pending.timer);
    this.#sendSave(this.#pending.path);
  }

  /** Adds a check run as a document is left; returns the function that removes it. */
  onLeavingDocument(check: LeavingCheck): () => void {
    this.#leavingChecks.add(check);
    return () => this.#leavingChecks.delete(check);
  }

  #takeLastChanges(path: string): void {
    if (this.#owner !== path) return;
    for (const check of this.#leavingChecks) {
      const changes = check(path);
      const view = this.#sidecarNow?.view ?? defaultViewState();
      if (!changes || Object.entries(changes).every(([key, value]) => view[key as keyof ViewState] === value)) continue;
      this.#mergeView(changes);
    }
  }

  // ---- The context the viewer on display publishes ------------------------------------------

  /** Publishes a viewer's context, with the sheet's latest measure. */
  publishContext(owner: symbol, context: SidebarContext): void {
    this.#publisher = owner;
    this.#setContext(context);
  }

  /** Changes fields of the context on display, if `owner` published it. */
  reviseContext(owner: symbol, change: Partial<SidebarContext>): void {
    if (this.#publisher !== owner) return;
    const published = this.#publishedNow;
    if (published) this.#setContext({ ...published, ...change });
  }

  /** Clears the context when its viewer goes, unless another viewer has published since. */
  withdrawContext(owner: symbol): void {
    if (this.#publisher !== owner) return;
    this.#publisher = null;
    this.#setContext(null);
  }

  /** The sheet's scroll handler: the measure joins the context on display and every later one. */
  setSheetMeasure(measure: SheetMeasure): void {
    this.#measure = measure;
    const published = this.#publishedNow;
    if (published) this.#context = { ...published, ...measure };
  }

  /** The context as published, and the same with the sheet's measure. */
  #setContext(context: SidebarContext | null): void {
    this.#published = context;
    this.#context = context && { ...context, ...this.#measure };
  }
}
