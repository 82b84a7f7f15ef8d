// The YAML viewer's documents and keys, read from the raw text.

/**
 * The documents of a multi-document file: split where a line break is followed by "---", any
 * white space and a line break; a leading marker line is dropped, pieces trimmed, empty ones left out.
 * Comment and directive lines before the first marker (a licence header) are the top of the file:
 * they open the first document instead of standing as a document of their own.
 */
export function yamlDocuments(raw: string, documents: number): string[] {
  if (documents <= 1) return [raw];
  const pieces = raw.split(/\n---\s*\n/).map((piece) => piece.replace(/^---[^\S\n]*(\n|$)/, '').trim());
  if (pieces.length > 1 && pieces[0] !== '' && pieces[0].split('\n').every((line) => /^\s*([#%]|$)/.test(line))) {
    pieces.splice(0, 2, `${pieces[0]}\n${pieces[1]}`);
  }
  return pieces.filter((piece) => piece !== '');
}

/** One key per line that starts with an ASCII letter or "_" and holds ":" (repeats included). */
export function yamlKeys(raw: string): string[] {
  const keys: string[] = [];
  for (const line of raw.split('\n')) {
    if (!/^[A-Za-z_]/.test(line)) continue;
    const colon = line.indexOf(':');
    if (colon >= 0) keys.push(line.slice(0, colon).trim());
  }
  return keys;
}
