import { describe, expect, it, vi } from 'vitest';
import { Bridge, chooseTransport } from './bridge';

function nativeScope(postMessage: (message: unknown) => Promise<unknown>) {
  return { webkit: { messageHandlers: { doroze: { postMessage } } } } as Record<string, unknown>;
}

function httpScope(fetch: (url: string, init: RequestInit) => Promise<Response>) {
  return {
    location: { protocol: 'http:', hostname: '127.0.0.1', origin: 'http://127.0.0.1:4321' },
    fetch,
  } as Record<string, unknown>;
}

function reply(status: number, body: string, kind?: 'ok' | 'error' | 'sliced'): Response {
  const headers = new Headers(kind ? { 'X-Doroze-Reply': kind } : {});
  return new Response(body, { status, headers });
}

describe('native window transport', () => {
  it('posts the command and settles with the reply', async () => {
    const posted: unknown[] = [];
    const answers = [{ ok: true, value: { a: 1 } }, { ok: false, value: 'no such file' }, { ok: true, value: null }];
    const bridge = new Bridge(
      chooseTransport(nativeScope(async (message) => (posted.push(message), answers.shift()))),
    );
    expect(bridge.kind).toBe('native');
    await expect(bridge.invoke('open_file', { path: '/a.md' })).resolves.toEqual({ a: 1 });
    await expect(bridge.invoke('open_file', { path: '/b.md' })).rejects.toBe('no such file');
    await expect(bridge.invoke('plugin:app|version')).resolves.toBeNull();
    expect(posted).toEqual([
      { cmd: 'open_file', args: { path: '/a.md' } },
      { cmd: 'open_file', args: { path: '/b.md' } },
      { cmd: 'plugin:app|version' },
    ]);
  });

  it('turns a failed or malformed post into an Error', async () => {
    const failing = new Bridge(chooseTransport(nativeScope(() => Promise.reject(new Error('gone')))));
    await expect(failing.invoke('get_settings')).rejects.toBeInstanceOf(Error);
    const malformed = new Bridge(chooseTransport(nativeScope(async () => 'text')));
    await expect(malformed.invoke('get_settings')).rejects.toBeInstanceOf(Error);
    const notAnEnvelope = new Bridge(chooseTransport(nativeScope(async () => '[1, 2]')));
    await expect(notAnEnvelope.invoke('get_settings')).rejects.toBeInstanceOf(Error);
  });

  it('reads an envelope that arrives as its JSON text', async () => {
    const answers = ['{"ok":true,"value":[{"name":"a.md"}]}', '{"ok":false,"value":"Not a directory (os error 20)"}'];
    const bridge = new Bridge(chooseTransport(nativeScope(async () => answers.shift())));
    await expect(bridge.invoke('scan_directory', { path: '/a' })).resolves.toEqual([{ name: 'a.md' }]);
    await expect(bridge.invoke('scan_directory', { path: '/b' })).rejects.toBe('Not a directory (os error 20)');
  });

  it('joins a large answer from its slices, previewing its start to the call that asked', async () => {
    const envelope = JSON.stringify({ ok: true, value: { format: 'Markdown', data: { html: '<p>café ☕</p>'.repeat(40) } } });
    const cuts = [0, 20, 200, envelope.length];
    const slices = cuts.slice(1).map((end, i) => envelope.slice(cuts[i], end));
    const posted: unknown[] = [];
    const bridge = new Bridge(
      chooseTransport(
        nativeScope(async (message) => {
          posted.push(message);
          const { slice, index } = message as { slice?: string; index: number };
          if (slice === undefined) return `~slices a1b2 ${slices.length}\n${slices[0]}`;
          if (slice !== 'a1b2') throw new Error('no such slice');
          return slices[index];
        }),
      ),
    );
    const seen: string[] = [];
    const other: string[] = [];
    const stop = bridge.previewAnswer('open_file', { path: '/long.md' }, (start) => seen.push(start));
    bridge.previewAnswer('open_file', { path: '/other.md' }, (start) => other.push(start));
    await expect(bridge.invoke('open_file', { path: '/long.md' })).resolves.toEqual(JSON.parse(envelope).value);
    expect(seen).toEqual([slices[0]]);
    expect(other).toEqual([]);
    expect(posted.slice(1)).toEqual([
      { slice: 'a1b2', index: 1 },
      { slice: 'a1b2', index: 2 },
    ]);
    stop();
    await bridge.invoke('open_file', { path: '/long.md' });
    expect(seen).toHaveLength(1);

    // A slice that cannot be had fails the call as the bridge's own failure.
    const broken = new Bridge(chooseTransport(nativeScope(async (m) => ((m as { slice?: string }).slice ? Promise.reject(new Error('gone')) : '~slices x 2\n{"ok":'))));
    await expect(broken.invoke('scan_directory', { path: '/a' })).rejects.toBeInstanceOf(Error);
  });

  it('delivers events to the listeners of their name until unlistened', async () => {
    const scope = nativeScope(async (message) => {
      const { cmd } = message as { cmd: string };
      return { ok: true, value: cmd === 'plugin:event|listen' ? 7 : null };
    });
    const bridge = new Bridge(chooseTransport(scope));
    const seen: unknown[] = [];
    const stop = await bridge.listen('file_event', (e) => seen.push(e.payload));
    const emit = scope.__dorozeEvent as (name: string, payload: unknown) => void;
    emit('file_event', { kind: 'Created', path: '/x' });
    emit('feed:error', { feed_id: 'f', error: 'e' });
    stop();
    emit('file_event', { kind: 'Removed', path: '/x' });
    expect(seen).toEqual([{ kind: 'Created', path: '/x' }]);
  });

  it('gives local files an asset address with the whole path as one component', () => {
    const bridge = new Bridge(chooseTransport(nativeScope(async () => null)));
    expect(bridge.convertFileSrc('/home/me/My Pics/a#1.png')).toBe(
      'asset://localhost/%2Fhome%2Fme%2FMy%20Pics%2Fa%231.png',
    );
  });
});

describe('test host transport', () => {
  it('posts JSON to /__ipc and reads the reply kind from its header', async () => {
    const fetch = vi.fn(async (url: string, init: RequestInit) => {
      if (url.includes('good')) return reply(200, JSON.stringify([1, 'two']), 'ok');
      if (url.includes('bad')) return reply(400, JSON.stringify('it failed'), 'error');
      if (url.includes('nokey')) return reply(401, 'token required');
      return reply(200, 'not json', 'ok');
    });
    const bridge = new Bridge(chooseTransport(httpScope(fetch)));
    expect(bridge.kind).toBe('http');
    await expect(bridge.invoke('good', { feedId: 'x' })).resolves.toEqual([1, 'two']);
    await expect(bridge.invoke('bad')).rejects.toBe('it failed');
    await expect(bridge.invoke('nokey')).rejects.toBeInstanceOf(Error);
    await expect(bridge.invoke('garbled')).rejects.toBeInstanceOf(Error);
    expect(fetch.mock.calls[0][0]).toBe('/__ipc/good');
    expect(fetch.mock.calls[0][1].body).toBe('{"feedId":"x"}');
    expect(fetch.mock.calls[1][1].body).toBe('');
    expect(bridge.convertFileSrc('/tmp/a b.png')).toBe('http://127.0.0.1:4321/__asset/%2Ftmp%2Fa%20b.png');
  });

  it('joins a large answer from slices posted to /__slice, previewing its start', async () => {
    const envelope = JSON.stringify({ ok: true, value: { rows: ['café ☕ 😀'.repeat(30)] } });
    const cuts = [0, 25, 120, envelope.length];
    const slices = cuts.slice(1).map((end, i) => envelope.slice(cuts[i], end));
    const fetch = vi.fn(async (url: string, init: RequestInit) => {
      if (url === '/__slice') {
        const { slice, index } = JSON.parse(String(init.body)) as { slice: string; index: number };
        if (slice !== 'c3d4' || !slices[index]) return new Response('no such slice', { status: 404 });
        return new Response(slices[index], { status: 200 });
      }
      if (url.includes('gone')) return reply(200, '~slices zz 2\n{"ok":', 'sliced');
      return reply(200, `~slices c3d4 ${slices.length}\n${slices[0]}`, 'sliced');
    });
    const bridge = new Bridge(chooseTransport(httpScope(fetch)));
    const seen: string[] = [];
    bridge.previewAnswer('open_file', { path: '/long.json' }, (start) => seen.push(start));
    await expect(bridge.invoke('open_file', { path: '/long.json' })).resolves.toEqual(JSON.parse(envelope).value);
    expect(seen).toEqual([slices[0]]);
    expect(new Headers(fetch.mock.calls[0][1].headers).get('X-Doroze-Joins-Slices')).toBe('1');
    expect(fetch.mock.calls.slice(1).map(([url, init]) => [url, init.body])).toEqual([
      ['/__slice', '{"slice":"c3d4","index":1}'],
      ['/__slice', '{"slice":"c3d4","index":2}'],
    ]);
    // A slice that cannot be had fails the call as the bridge's own failure.
    await expect(bridge.invoke('gone')).rejects.toBeInstanceOf(Error);
  });

  it('encodes plugin command names as one path segment', async () => {
    const fetch = vi.fn(async (_url: string, _init?: RequestInit) => reply(200, 'null', 'ok'));
    await new Bridge(chooseTransport(httpScope(fetch))).invoke('plugin:window|center');
    expect(fetch.mock.calls[0][0]).toBe('/__ipc/plugin%3Awindow%7Ccenter');
  });

  it('counts a network failure as a bridge failure', async () => {
    const bridge = new Bridge(chooseTransport(httpScope(() => Promise.reject(new TypeError('refused')))));
    await expect(bridge.invoke('get_settings')).rejects.toBeInstanceOf(Error);
  });
});

describe('no desktop shell', () => {
  it('throws an Error for every call and every subscription', async () => {
    const bridge = new Bridge(chooseTransport({ location: { protocol: 'file:', hostname: '' } }));
    expect(bridge.kind).toBe('none');
    await expect(bridge.invoke('get_settings')).rejects.toBeInstanceOf(Error);
    await expect(bridge.listen('file_event', () => {})).rejects.toBeInstanceOf(Error);
  });
});
