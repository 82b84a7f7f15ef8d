import { describe, expect, it } from 'vitest';
import { orNull, succeeded } from './calls';

describe('calls whose failure is shrugged off', () => {
  it.each([
    ['an ok answer', () => Promise.resolve({ status: 'ok' as const, data: [1, 2] }), [1, 2], true],
    ['an ok unit answer', () => Promise.resolve({ status: 'ok' as const, data: null }), null, true],
    ['an error answer', () => Promise.resolve({ status: 'error' as const, error: 'No such file or directory (os error 2)' }), null, false],
    ['a call that cannot be made', () => Promise.reject(new Error('bridge failure')), null, false],
  ])('%s', async (_, call, data, ok) => {
    expect(await orNull(call)).toEqual(data);
    expect(await succeeded(call)).toBe(ok);
  });
});
