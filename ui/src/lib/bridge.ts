// The page's one way to reach the back end: commands, events and local-file addresses.
//
// The transport is chosen once, when this module loads:
//
// Native window (window.webkit.messageHandlers.doroze exists):
//   call:    window.webkit.messageHandlers.doroze.postMessage({ cmd, args })
//            `cmd` is the command name ("open_file", "plugin:window|center"); `args` is the
//            JSON object of arguments, or absent for a call without arguments. The message
//            handler is registered with reply and resolves with the JSON text of
//            { ok: true, value: <JSON value> } or { ok: false, value: <error text> } (one string
//            crosses between the processes far faster than a large graph of values).
//            A large envelope (a long document, a scanned library) comes in slices, so that its
//            start arrives at once: the reply is then "~slices <id> <count>\n" followed by the
//            envelope's first bytes, and postMessage({ slice: <id>, index: n }) resolves with
//            slice n (1 to count - 1) as text, once; joined, the slices are the envelope's JSON
//            text. While the slices arrive, a preview of the call (`previewAnswer`) is given
//            the first one. A rejected postMessage, a reply that is no envelope, or a slice
//            that cannot be had is a bridge failure.
//   events:  the window runs `window.__dorozeEvent(<name>, <payload>)`, both JSON-encoded.
//   files:   asset://localhost/<the absolute path, percent-encoded as one component>
//
// Test host (page served over http from 127.0.0.1 / localhost):
//   call:    POST /__ipc/<percent-encoded name>, JSON body (empty body: no arguments), with
//            X-Doroze-Joins-Slices: 1; the reply carries X-Doroze-Reply: ok (body: the JSON
//            value) or error (body: the error text as a JSON string), or, for a large answer,
//            sliced (body: the window's sliced reply, "~slices <id> <count>\n" and the
//            envelope's first bytes); POST /__slice with the body { slice: <id>, index: n }
//            answers slice n as text, once (404 when it cannot be had). Anything else is a
//            bridge failure.
//   events:  Server-Sent Events on /__events, each data line {"event": name, "payload": value}.
//   files:   /__asset/<percent-encoded absolute path>
//
// Neither: every call throws an Error.
//
// Answers: a call resolves with the value, rejects with the error text (a string), and rejects
// with an Error only when the call could not be made or answered.
//
// The typed bindings of the framework's commands and the events' payloads are generated from the
// back end's tables (./generated/framework.ts, ./generated/events.ts).

import { parseJsonInSlices } from './jsonInSlices';
import { frameworkBindings } from './generated/framework';
import type { EventName, EventPayloads } from './generated/events';

export type EventCallback<T = unknown> = (event: { event: string; id: number; payload: T }) => void;
export type UnlistenFn = () => void;

/** Given the first part of a large answer's JSON text, before the whole has arrived. */
export type AnswerPreview = (start: string) => void;

export interface Transport {
  readonly kind: 'native' | 'http' | 'none';
  /** `preview`, when given, may be called with the start of a large answer. */
  call(cmd: string, args: Record<string, unknown> | undefined, preview?: AnswerPreview): Promise<unknown>;
  // Resolves once events emitted from now on will be delivered.
  openEvents(deliver: (name: string, payload: unknown) => void): Promise<void>;
  fileUrl(path: string): string;
}

interface NativeReply {
  ok: boolean;
  value: unknown;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __dorozeEvent?: (name: string, payload: unknown) => void;
    EventSource: typeof EventSource;
  }
}

function bridgeError(message: string): Error {
  return new Error(`bridge failure: ${message}`);
}

function isNativeReply(value: unknown): value is NativeReply {
  return typeof value === 'object' && value !== null && typeof (value as NativeReply).ok === 'boolean';
}

const SLICED = '~slices ';

// Asks for slice `index` of the sliced answer `id`; resolves with its text, or with anything
// else when it cannot be had (a rejection is read as that too).
type SliceFetch = (id: string, index: number) => Promise<unknown>;

// The text of a sliced answer: the reply's first slice, then each further one in turn.
async function joinSlices(fetchSlice: SliceFetch, reply: string, cmd: string, preview?: AnswerPreview): Promise<string> {
  const headerEnd = reply.indexOf('\n');
  const [id, count] = reply.slice(SLICED.length, headerEnd).split(' ');
  const slices = [reply.slice(headerEnd + 1)];
  try {
    preview?.(slices[0]);
  } catch (e) {
    console.error(`the preview of ${cmd} failed`, e);
  }
  for (let index = 1; index < Number(count); index++) {
    let slice: unknown;
    try {
      slice = await fetchSlice(id, index);
    } catch (e) {
      throw bridgeError(`slice ${index} of the answer to ${cmd}: ${String(e)}`);
    }
    if (typeof slice !== 'string') throw bridgeError(`slice ${index} of the answer to ${cmd} is no text`);
    slices.push(slice);
  }
  return slices.join('');
}

// The envelope's JSON text, read into { ok, value }: the value, or the error text thrown.
async function settleEnvelope(text: string, cmd: string): Promise<unknown> {
  let reply: unknown;
  try {
    // A large answer is read a slice at a time, so the page answers while it is read.
    reply = await parseJsonInSlices(text);
  } catch {
    throw bridgeError(`unreadable reply to ${cmd}`);
  }
  if (!isNativeReply(reply)) throw bridgeError(`malformed reply to ${cmd}`);
  if (reply.ok) return reply.value;
  throw reply.value;
}

function nativeTransport(scope: Window, handler: MessageHandler): Transport {
  return {
    kind: 'native',
    async call(cmd, args, preview) {
      let reply: unknown;
      try {
        reply = await handler.postMessage(args === undefined ? { cmd } : { cmd, args });
      } catch (e) {
        throw bridgeError(String(e));
      }
      if (typeof reply === 'string' && reply.startsWith(SLICED)) {
        reply = await joinSlices((id, index) => handler.postMessage({ slice: id, index }), reply, cmd, preview);
      }
      if (typeof reply === 'string') return settleEnvelope(reply, cmd);
      if (!isNativeReply(reply)) throw bridgeError(`malformed reply to ${cmd}`);
      if (reply.ok) return reply.value;
      throw reply.value;
    },
    async openEvents(deliver) {
      scope.__dorozeEvent = deliver;
    },
    fileUrl(path) {
      return `asset://localhost/${encodeURIComponent(path)}`;
    },
  };
}

// A slice over the test host: the window's message for it, posted; its text, or a failure.
async function fetchSlice(scope: Window, id: string, index: number): Promise<unknown> {
  const response = await scope.fetch('/__slice', {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ slice: id, index }),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(text);
  return text;
}

function httpTransport(scope: Window): Transport {
  let source: Promise<void> | null = null;
  return {
    kind: 'http',
    async call(cmd, args, preview) {
      let response: Response;
      try {
        response = await scope.fetch(`/__ipc/${encodeURIComponent(cmd)}`, {
          method: 'POST',
          credentials: 'same-origin',
          headers: { 'Content-Type': 'application/json', 'X-Doroze-Joins-Slices': '1' },
          body: args === undefined ? '' : JSON.stringify(args),
        });
      } catch (e) {
        throw bridgeError(String(e));
      }
      const status = response.headers.get('X-Doroze-Reply');
      if (status === 'sliced') {
        let first: string;
        try {
          first = await response.text();
        } catch (e) {
          throw bridgeError(`unreadable reply to ${cmd}: ${String(e)}`);
        }
        if (!first.startsWith(SLICED)) throw bridgeError(`malformed reply to ${cmd}`);
        const envelope = await joinSlices((id, index) => fetchSlice(scope, id, index), first, cmd, preview);
        return settleEnvelope(envelope, cmd);
      }
      if (status !== 'ok' && status !== 'error') {
        throw bridgeError(`${cmd} answered HTTP ${response.status}`);
      }
      let value: unknown;
      try {
        value = await parseJsonInSlices(await response.text());
      } catch (e) {
        throw bridgeError(`unreadable reply to ${cmd}: ${String(e)}`);
      }
      if (status === 'ok') return value;
      throw value;
    },
    openEvents(deliver) {
      source ??= new Promise<void>((resolve, reject) => {
        const events = new scope.EventSource('/__events', { withCredentials: true });
        let opened = false;
        events.onopen = () => {
          opened = true;
          resolve();
        };
        events.onerror = () => {
          if (!opened) {
            events.close();
            source = null;
            reject(bridgeError('event stream unavailable'));
          }
        };
        events.onmessage = (message: MessageEvent<string>) => {
          try {
            const { event, payload } = JSON.parse(message.data) as { event: string; payload: unknown };
            deliver(event, payload);
          } catch {
            // A line we cannot read carries no event we could deliver.
          }
        };
      });
      return source;
    },
    fileUrl(path) {
      return `${scope.location.origin}/__asset/${encodeURIComponent(path)}`;
    },
  };
}

function noTransport(): Transport {
  return {
    kind: 'none',
    async call(cmd) {
      throw bridgeError(`no desktop shell to run ${cmd}`);
    },
    async openEvents() {
      throw bridgeError('no desktop shell to listen to');
    },
    fileUrl(path) {
      return `asset://localhost/${encodeURIComponent(path)}`;
    },
  };
}

export function chooseTransport(scope: object): Transport {
  const w = scope as unknown as Window;
  const handler = w.webkit?.messageHandlers?.doroze;
  if (handler && typeof handler.postMessage === 'function') return nativeTransport(w, handler);
  const location = w.location;
  if (
    location &&
    (location.protocol === 'http:' || location.protocol === 'https:') &&
    (location.hostname === '127.0.0.1' || location.hostname === 'localhost') &&
    typeof w.fetch === 'function'
  ) {
    return httpTransport(w);
  }
  return noTransport();
}

function previewKey(cmd: string, args: Record<string, unknown> | undefined): string {
  return `${cmd}\n${JSON.stringify(args ?? null)}`;
}

/** Commands, events and file addresses over one transport. */
export class Bridge {
  // Page-side event listeners, by event name, then by handler id.
  private readonly listeners = new Map<string, Map<number, EventCallback>>();
  private nextHandler = 1;
  private readonly framework = frameworkBindings((cmd, args) => this.invoke(cmd, args));

  constructor(private readonly transport: Transport) {}

  get kind(): Transport['kind'] {
    return this.transport.kind;
  }

  // Previews of calls under way, by command and arguments (see `previewAnswer`).
  private readonly previews = new Map<string, Set<AnswerPreview>>();

  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    const key = previewKey(cmd, args);
    const preview = (start: string) => {
      for (const listener of [...(this.previews.get(key) ?? [])]) listener(start);
    };
    return this.transport.call(cmd, args, preview) as Promise<T>;
  }

  previewAnswer(cmd: string, args: Record<string, unknown> | undefined, listener: AnswerPreview): () => void {
    const key = previewKey(cmd, args);
    let forKey = this.previews.get(key);
    if (!forKey) {
      forKey = new Set();
      this.previews.set(key, forKey);
    }
    forKey.add(listener);
    return () => {
      forKey.delete(listener);
      if (forKey.size === 0 && this.previews.get(key) === forKey) this.previews.delete(key);
    };
  }

  async listen<K extends EventName>(event: K, callback: EventCallback<EventPayloads[K]>): Promise<UnlistenFn> {
    await this.transport.openEvents((name, payload) => this.deliver(name, payload));
    const handler = this.nextHandler++;
    const eventId = await this.framework.event.listen(event, handler);
    let forName = this.listeners.get(event);
    if (!forName) {
      forName = new Map();
      this.listeners.set(event, forName);
    }
    forName.set(handler, callback as EventCallback);
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      void this.unlisten(event, handler, eventId);
    };
  }

  async unlisten(event: string, handler: number, eventId: number): Promise<void> {
    const forName = this.listeners.get(event);
    forName?.delete(handler);
    if (forName && forName.size === 0) this.listeners.delete(event);
    try {
      await this.framework.event.unlisten(event, eventId);
    } catch {
      // Delivery has already stopped on this side.
    }
  }

  convertFileSrc(path: string, protocol = 'asset'): string {
    if (protocol !== 'asset') return `${protocol}://localhost/${encodeURIComponent(path)}`;
    return this.transport.fileUrl(path);
  }

  private deliver(name: string, payload: unknown): void {
    const forName = this.listeners.get(name);
    if (!forName) return;
    for (const [id, callback] of [...forName]) {
      try {
        callback({ event: name, id, payload });
      } catch (e) {
        console.error(`listener of ${name} failed`, e);
      }
    }
  }
}

const bridge = new Bridge(chooseTransport(globalThis));

export function transportKind(): Transport['kind'] {
  return bridge.kind;
}

/** Calls a back-end command; see the header for what the promise settles with. */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return bridge.invoke<T>(cmd, args);
}

/**
 * Until the returned function is called, `listener` is given the start of the JSON text of a
 * large answer (`{"ok":true,"value":...`) to a call of `cmd` with exactly `args`, as soon as it
 * arrives and before the whole answer has: a page can draw the start of a long document from
 * it. Only the window's transport hands answers over in parts; elsewhere it is never called.
 */
export function previewAnswer(cmd: string, args: Record<string, unknown> | undefined, listener: AnswerPreview): () => void {
  return bridge.previewAnswer(cmd, args, listener);
}

/** Subscribes to a back-end event; resolves with the function that ends the subscription. */
export function listen<K extends EventName>(event: K, callback: EventCallback<EventPayloads[K]>): Promise<UnlistenFn> {
  return bridge.listen(event, callback);
}

/** Ends a subscription made by `listen` (normally through the function it resolved with). */
export function unlisten(event: string, handler: number, eventId: number): Promise<void> {
  return bridge.unlisten(event, handler, eventId);
}

/** The address under which the page may load a local file (images only). */
export function convertFileSrc(path: string, protocol = 'asset'): string {
  return bridge.convertFileSrc(path, protocol);
}

// The browser tests drive the page through the test host; only that transport exposes this.
if (bridge.kind === 'http') {
  (globalThis as unknown as { __dorozeBridge?: Bridge }).__dorozeBridge = bridge;
}

// The framework commands, by namespace, from their generated bindings.
const framework = frameworkBindings(invoke);

export type { DialogFilter, OpenDialogOptions, PhysicalSize, SaveDialogOptions, Update } from './generated/framework';

export const { dialog, fs, shell, updater, app } = framework;
export const appProcess = framework.process;
export const appWindow = framework.window;
