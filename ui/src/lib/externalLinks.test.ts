import { describe, expect, it } from 'vitest';
// The same table the program's rule is tested on: both must answer alike.
import table from '../../../tests/app/framework/shell_open_addresses.json';
import { linkNotice, openExternal, systemAddress } from './externalLinks';

describe('the address rule', () => {
  it.each(table.cases.map((row) => [row.why, row.address, row.opens] as const))('%s: %j opens %j', (_, address, opens) => {
    expect(systemAddress(address)).toBe(opens);
  });
});

describe('opening a link', () => {
  it('sends the serialised address to the system, and shows nothing when it opens', async () => {
    linkNotice.set(null);
    const sent: string[] = [];
    await openExternal('HTTP://%31%32%37.0.0.1/x', async (address) => void sent.push(address));
    expect(sent).toEqual(['http://127.0.0.1/x']);
    expect(linkNotice.current).toBeNull();
  });

  it.each([
    ['the system fails', 'https://example.org/a', 'https://example.org/a'],
    ['the rule refuses the address', ' file:///etc/passwd ', 'file:///etc/passwd'],
  ])('shows the address when %s, opening nothing else', async (_, href, shown) => {
    linkNotice.set(null);
    await openExternal(href, () => Promise.reject('not allowed'));
    expect(linkNotice.current).toBe(shown);
  });
});
