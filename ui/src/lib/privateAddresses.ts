// Which picture addresses the page never loads: those whose host says by itself that it is this
// machine or a private network (an address literal in a loopback, private, shared or link-local
// range, IPv4 written inside IPv6 included, and `localhost` names). The back end refuses to
// fetch such pictures for a feed or a page; this is the page's own wall, for whatever still
// names one. Addresses are read by the URL parser, so every form it accepts ("0x7f.1",
// "2130706433", "[::ffff:127.0.0.1]") is judged as what it means.

function inIpv4Range(address: number, network: number, bits: number): boolean {
  const shift = 32 - bits;
  return address >>> shift === network >>> shift;
}

/** An IPv4 address (as a 32-bit number) of this machine or a private network. */
export function isPrivateIpv4(address: number): boolean {
  return (
    inIpv4Range(address, 0x00000000, 8) || // "this network"
    inIpv4Range(address, 0x0a000000, 8) || // 10/8
    inIpv4Range(address, 0x64400000, 10) || // 100.64/10, shared
    inIpv4Range(address, 0x7f000000, 8) || // loopback
    inIpv4Range(address, 0xa9fe0000, 16) || // link-local
    inIpv4Range(address, 0xac100000, 12) || // 172.16/12
    inIpv4Range(address, 0xc0a80000, 16) || // 192.168/16
    inIpv4Range(address, 0xc6120000, 15) // 198.18/15, test beds
  );
}

function ipv4Number(text: string): number | null {
  const parts = text.split('.');
  if (parts.length !== 4 || !parts.every((part) => /^\d{1,3}$/.test(part) && Number(part) <= 255)) return null;
  return parts.reduce((value, part) => value * 256 + Number(part), 0);
}

// The eight 16-bit groups of an IPv6 address as the URL parser writes it (hex, "::" at most once).
function ipv6Groups(text: string): number[] | null {
  const halves = text.split('::');
  if (halves.length > 2) return null;
  const read = (half: string) => (half === '' ? [] : half.split(':').map((group) => parseInt(group, 16)));
  const head = read(halves[0]);
  const tail = halves.length === 2 ? read(halves[1]) : [];
  const missing = 8 - head.length - tail.length;
  if (head.concat(tail).some((group) => Number.isNaN(group)) || missing < 0 || (halves.length === 1 && missing !== 0)) return null;
  return [...head, ...new Array<number>(missing).fill(0), ...tail];
}

function isPrivateIpv6(groups: number[]): boolean {
  const zeros = (from: number, to: number) => groups.slice(from, to).every((group) => group === 0);
  const lastIpv4 = groups[6] * 0x10000 + groups[7];
  if (zeros(0, 7) && groups[7] <= 1) return true; // :: and ::1
  if ((groups[0] & 0xffc0) === 0xfe80 || (groups[0] & 0xffc0) === 0xfec0) return true; // link- and site-local
  if ((groups[0] & 0xfe00) === 0xfc00) return true; // unique local
  if (zeros(0, 5) && groups[5] === 0xffff) return isPrivateIpv4(lastIpv4); // ::ffff:a.b.c.d, mapped
  if (zeros(0, 6)) return isPrivateIpv4(lastIpv4); // ::a.b.c.d, compatible
  if (zeros(0, 4) && groups[4] === 0xffff && groups[5] === 0) return isPrivateIpv4(lastIpv4); // ::ffff:0:a.b.c.d
  if (groups[0] === 0x64 && groups[1] === 0xff9b && (zeros(2, 6) || groups[2] === 1)) return isPrivateIpv4(lastIpv4); // NAT64
  if (groups[0] === 0x2002) return isPrivateIpv4(groups[1] * 0x10000 + groups[2]); // 6to4
  return false;
}

/** Whether a host as the URL parser gives it (`URL.hostname`) names this machine or a private network. */
export function isPrivateHostname(hostname: string): boolean {
  const host = hostname.toLowerCase().replace(/\.+$/, '');
  if (host === 'localhost' || host.endsWith('.localhost')) return true;
  if (host.startsWith('[') && host.endsWith(']')) {
    const groups = ipv6Groups(host.slice(1, -1));
    return groups === null || isPrivateIpv6(groups);
  }
  const v4 = ipv4Number(host);
  return v4 !== null && isPrivateIpv4(v4);
}

// The page's own addresses are of a scheme of its own, so a reference is read against one too,
// and against http for the forms a browser reads as web addresses only there ("//host/p.png").
const BASES = ['doroze://relative.invalid/', 'http://relative.invalid/'];

/** Whether `address`, as a browser would read it in the page, names a private host. */
export function namesPrivateHost(address: string): boolean {
  return BASES.some((base) => {
    try {
      return isPrivateHostname(new URL(address, base).hostname);
    } catch {
      return false;
    }
  });
}

/** Whether any candidate of a `srcset` names a private host. */
export function srcsetNamesPrivateHost(srcset: string): boolean {
  return srcset.split(',').some((candidate) => {
    const address = candidate.trim().split(/\s+/)[0];
    return address !== undefined && address !== '' && namesPrivateHost(address);
  });
}

// CSS as its tokenizer reads it (line ends normalised first): an escape is a hex code point
// ended by one optional white space, or the character after the backslash; a backslash before a
// line end continues a string.
const HEX_DIGIT = /[0-9a-fA-F]/;
const NAME_CHAR = /[A-Za-z0-9_\-\u0080-\uffff]/;

function readEscape(text: string, at: number): { char: string; end: number } {
  let end = at + 1;
  while (end < text.length && end - at <= 6 && HEX_DIGIT.test(text[end])) end++;
  if (end === at + 1) {
    if (end >= text.length) return { char: '\ufffd', end };
    if (text[end] === '\n') return { char: '', end: end + 1 };
    const char = String.fromCodePoint(text.codePointAt(end) ?? 0xfffd);
    return { char, end: end + char.length };
  }
  const code = parseInt(text.slice(at + 1, end), 16);
  if (text[end] === ' ' || text[end] === '\t' || text[end] === '\n') end++;
  const valid = code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
  return { char: valid ? String.fromCodePoint(code) : '\ufffd', end };
}

/**
 * Every address a CSS text can name, escapes resolved: each string (a quoted `url()` is one, and
 * `image-set()` takes plain strings) and each unquoted `url()`, also one whose name is escaped.
 * Meant for the engine's canonical form, it reads raw CSS the same way, comments skipped.
 */
export function cssAddresses(css: string): { address: string; isUrl: boolean }[] {
  const text = css.replace(/\r\n?|\f/g, '\n');
  const found: { address: string; isUrl: boolean }[] = [];
  let at = 0;
  // The characters from `at` on while `goes` holds, escapes resolved.
  const readWhile = (goes: (char: string) => boolean): string => {
    let value = '';
    while (at < text.length && goes(text[at])) {
      if (text[at] === '\\') {
        const escape = readEscape(text, at);
        value += escape.char;
        at = escape.end;
      } else value += text[at++];
    }
    return value;
  };
  let inUrl = false; // just past a "url(" and its white space: a string here is its address
  while (at < text.length) {
    const char = text[at];
    if (char === '"' || char === "'") {
      at++;
      found.push({ address: readWhile((next) => next !== char && next !== '\n'), isUrl: inUrl });
      at++;
    } else if (text.startsWith('/*', at)) {
      const end = text.indexOf('*/', at + 2);
      at = end < 0 ? text.length : end + 2;
    } else if (NAME_CHAR.test(char) || char === '\\') {
      const name = readWhile((next) => NAME_CHAR.test(next) || next === '\\');
      if (name.toLowerCase() !== 'url' || text[at] !== '(') continue;
      at++;
      readWhile((next) => next === ' ' || next === '\t' || next === '\n');
      if (text[at] === '"' || text[at] === "'") {
        inUrl = true;
        continue;
      }
      found.push({ address: readWhile((next) => next !== ')').trim(), isUrl: true });
      at++;
    } else at++;
    inUrl = false;
  }
  return found;
}

/** Whether a style names a picture at a private host: any `url()` or string in it. */
export function styleNamesPrivateHost(style: string): boolean {
  return cssAddresses(style).some(({ address }) => namesPrivateHost(address.trim()));
}
