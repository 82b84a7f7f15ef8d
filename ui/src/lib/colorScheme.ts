// The operating system's colour-scheme preference, as the webview reports it.

const DARK_QUERY = '(prefers-color-scheme: dark)';

function darkQuery(): MediaQueryList | null {
  return typeof globalThis.matchMedia === 'function' ? globalThis.matchMedia(DARK_QUERY) : null;
}

export function prefersDark(): boolean {
  return darkQuery()?.matches ?? false;
}

/** Calls `onChange` at every change of the preference; returns the function that stops it. */
export function watchColorScheme(onChange: (dark: boolean) => void): () => void {
  const query = darkQuery();
  if (!query) return () => {};
  const listener = (event: MediaQueryListEvent) => onChange(event.matches);
  query.addEventListener('change', listener);
  return () => query.removeEventListener('change', listener);
}
