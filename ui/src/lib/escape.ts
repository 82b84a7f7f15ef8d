// Escape closes one open layer per press, the first open one in this order.

export type EscapeLayer = 'share' | 'quickSelector' | 'settings';

export const ESCAPE_ORDER: readonly EscapeLayer[] = ['share', 'quickSelector', 'settings'];

export function layerToClose(open: Record<EscapeLayer, boolean>): EscapeLayer | null {
  return ESCAPE_ORDER.find((layer) => open[layer]) ?? null;
}
