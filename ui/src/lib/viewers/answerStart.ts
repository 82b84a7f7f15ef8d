// The start of an answer to open_file, as it arrives before the rest (see `previewAnswer` in the
// bridge). The answers of the formats shown early begin with their one long text field:
//
//   {"ok":true,"value":{"format":"Markdown","data":{"html":"<h1 id=...
//   {"ok":true,"value":{"format":"Json","data":{"raw":"{\n  \"name\": ...
//
// so the text as far as it has come is there to read, a line at a time.

// The end of a JSON string's body that starts at `from`: its closing quote, or the text's end.
function stringEnd(text: string, from: number): number {
  for (let i = text.indexOf('"', from); i >= 0; i = text.indexOf('"', i + 1)) {
    let backslashes = 0;
    while (text.charCodeAt(i - 1 - backslashes) === 92 /* \ */) backslashes++;
    if (backslashes % 2 === 0) return i;
  }
  return text.length;
}

/**
 * The whole lines of the text field `field` that opens the answer's data, when the answer is of
 * `format`: up to its last line break so far, without it; null when the answer is of another
 * format or not one line has come whole.
 */
export function firstFieldLines(start: string, format: string, field: string): string | null {
  const head = `{"ok":true,"value":{"format":"${format}","data":{"${field}":"`;
  if (!start.startsWith(head)) return null;
  let body = start.slice(head.length, stringEnd(start, head.length));
  // An escape cut short at the end is left for the whole answer.
  body = body.replace(/\\(u[0-9a-fA-F]{0,3})?$/, '');
  if (/(^|[^\\])(\\\\)*\\$/.test(body)) body = body.slice(0, -1);
  let text: string;
  try {
    text = JSON.parse(`"${body}"`) as string;
  } catch {
    return null;
  }
  const end = text.lastIndexOf('\n');
  return end > 0 ? text.slice(0, end) : null;
}
