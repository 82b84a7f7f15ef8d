// The JSON viewer's tree: the parsed value with the member order an object shows, and the
// badges of the root's keys.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface JsonChild {
  key: string;
  value: JsonValue;
}

export const isContainer = (value: JsonValue): value is JsonValue[] | { [key: string]: JsonValue } =>
  typeof value === 'object' && value !== null;

/** Members in the order an object keeps them (whole-number names first, in numeric order). */
export function childrenOf(value: JsonValue): JsonChild[] {
  if (Array.isArray(value)) return value.map((item, i) => ({ key: String(i), value: item }));
  if (isContainer(value)) return Object.entries(value).map(([key, item]) => ({ key, value: item }));
  return [];
}

export function countLabel(value: JsonValue): string {
  if (Array.isArray(value)) return `${value.length} items`;
  if (isContainer(value)) return `${Object.keys(value).length} keys`;
  return '';
}

export function keyBadge(value: JsonValue): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return `[${value.length}]`;
  if (typeof value === 'object') return `{${Object.keys(value).length}}`;
  return typeof value;
}

/** The root's keys with their badges; a scalar root has none. */
export function rootKeys(root: JsonValue): { key: string; badge: string }[] {
  return childrenOf(root).map(({ key, value }) => ({ key, badge: keyBadge(value) }));
}

/** The document read back; null when it is not JSON the page can read (too deep, for one). */
export function parseJson(raw: string): { value: JsonValue } | null {
  try {
    return { value: JSON.parse(raw) as JsonValue };
  } catch {
    return null;
  }
}
