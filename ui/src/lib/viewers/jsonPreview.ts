// The start of a long JSON document, read from the start of its answer (see `answerStart`), so
// that its first rows can be drawn while the rest is on its way: the text's whole lines so far.
// Its size and depth come after the text in the answer and are left for the whole document; the
// viewer reads the lines as the start of a tree (`readJsonPrefixInSlices`).
import type { ParsedContent } from '../generated/types';
import { firstFieldLines } from './answerStart';

export function jsonPreview(start: string): Extract<ParsedContent, { format: 'Json' }> | null {
  const raw = firstFieldLines(start, 'Json', 'raw');
  return raw === null ? null : { format: 'Json', data: { raw, size_bytes: 0, depth: 0 } };
}
