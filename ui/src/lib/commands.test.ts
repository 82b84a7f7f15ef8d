import { afterEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('./bridge', () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

const { commandBindings } = await import('./generated/commands');

afterEach(() => invoke.mockReset());

describe('command wrappers', () => {
  it('wrap values, error texts and bridge failures as the page expects', async () => {
    invoke.mockResolvedValueOnce(null);
    await expect(commandBindings.markEntryRead('e1')).resolves.toEqual({ status: 'ok', data: null });
    expect(invoke).toHaveBeenLastCalledWith('mark_entry_read', { entryId: 'e1' });

    invoke.mockRejectedValueOnce('Command open_file not found');
    await expect(commandBindings.openFile('/a.md')).resolves.toEqual({
      status: 'error',
      error: 'Command open_file not found',
    });

    const failure = new Error('bridge failure');
    invoke.mockRejectedValueOnce(failure);
    await expect(commandBindings.getSettings()).rejects.toBe(failure);
    expect(invoke).toHaveBeenLastCalledWith('get_settings');
  });

  it('passes an undefined optional as a missing key and null as null', async () => {
    invoke.mockResolvedValue('<html>');
    await commandBindings.exportHtml('/a.md', undefined);
    await commandBindings.exportHtml('/a.md', null);
    expect(invoke.mock.calls[0][1]).toEqual({ path: '/a.md', themeJson: undefined });
    expect(JSON.stringify(invoke.mock.calls[0][1])).toBe('{"path":"/a.md"}');
    expect(invoke.mock.calls[1][1]).toEqual({ path: '/a.md', themeJson: null });
  });
});
