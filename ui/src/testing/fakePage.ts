// A stand-in for the few page facilities the stores touch (the root element's style and
// attributes, the colour-scheme query, browser storage), for the unit tests under Node.

export interface FakePage {
  properties: Map<string, string>;
  attributes: Map<string, string>;
  storage: Map<string, string>;
  setDark(dark: boolean): void;
  schemeListeners(): number;
}

export function installFakePage(options: { dark?: boolean } = {}): FakePage {
  const properties = new Map<string, string>();
  const attributes = new Map<string, string>();
  const storage = new Map<string, string>();
  const listeners = new Set<(event: { matches: boolean }) => void>();
  let dark = options.dark ?? false;

  const root = {
    style: {
      setProperty: (name: string, value: string) => properties.set(name, value),
      getPropertyValue: (name: string) => properties.get(name) ?? '',
    },
    setAttribute: (name: string, value: string) => attributes.set(name, value),
    getAttribute: (name: string) => attributes.get(name) ?? null,
  };
  const scope = globalThis as Record<string, unknown>;
  scope.document = { documentElement: root };
  scope.matchMedia = (query: string) => ({
    get matches() {
      return query.includes('dark') ? dark : false;
    },
    addEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener),
  });
  scope.localStorage = {
    getItem: (key: string) => storage.get(key) ?? null,
    setItem: (key: string, value: string) => void storage.set(key, value),
  };
  scope.CSS = { supports: (property: string, value: string) => property === 'color' && isColorLike(value) };

  return {
    properties,
    attributes,
    storage,
    setDark(next) {
      dark = next;
      for (const listener of [...listeners]) listener({ matches: next });
    },
    schemeListeners: () => listeners.size,
  };
}

// Enough of CSS colour syntax for the tests: hex, rgb()/rgba()/hsl(), and a few keywords.
function isColorLike(value: string): boolean {
  return (
    /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value) ||
    /^(rgb|rgba|hsl|hsla)\([\d\s.,%]+\)$/i.test(value) ||
    ['transparent', 'red', 'white', 'black', 'currentcolor'].includes(value.toLowerCase())
  );
}
