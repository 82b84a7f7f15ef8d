// What the page does with each file event of the watcher. "Created" and "Removed" rescan the
// trees, one full rescan per event; "Changed" of the open document reloads it; "Removed" of the
// open document closes it once the rescan is done. A rename arrives as two "Changed" events, the
// old path then the new one: a "Changed" path that the trees do not know rescans as well, so the
// new name shows. Such a path that is still unknown after the rescan it caused is a file the scan
// does not list (an image being written, say): its further "Changed" events rescan nothing until
// the trees change. Paths with a hidden component (the view-state folders, editors' swap files)
// are never listed, so they never rescan on "Changed".

import type { FileEvent } from './generated/events';
import { isHiddenPath } from './tree';

// The event's payload, its kind read as any text: a kind the planner does not know does nothing.
export type FileEventPayload = Omit<FileEvent, 'kind'> & { kind: string };

export interface EventPlan {
  rescan: boolean;
  reload: boolean;
  closeIfCurrent: boolean;
  /** The unknown path that asked for this rescan, when a "Changed" event did. */
  unknownPath: string | null;
}

const NOTHING: EventPlan = { rescan: false, reload: false, closeIfCurrent: false, unknownPath: null };

export class FileEventPlanner {
  private settledUnknown = new Set<string>();

  plan(event: FileEventPayload, currentFile: string | null, known: () => ReadonlySet<string>): EventPlan {
    switch (event.kind) {
      case 'Created':
        return { ...NOTHING, rescan: true };
      case 'Removed':
        return { ...NOTHING, rescan: true, closeIfCurrent: event.path === currentFile };
      case 'Changed':
        if (event.path === currentFile) return { ...NOTHING, reload: true };
        if (isHiddenPath(event.path) || this.settledUnknown.has(event.path) || known().has(event.path)) return NOTHING;
        return { ...NOTHING, rescan: true, unknownPath: event.path };
      default:
        return NOTHING;
    }
  }

  /** Whether `rescanned` needs to know if the trees changed (a comparison of every path). */
  wantsComparison(plan: EventPlan): boolean {
    return plan.unknownPath !== null || this.settledUnknown.size > 0;
  }

  /** After a rescan: whether the trees changed, and the paths they know now. */
  rescanned(plan: EventPlan, treesChanged: boolean, known: () => ReadonlySet<string>): void {
    if (treesChanged) this.settledUnknown.clear();
    if (plan.unknownPath !== null && !known().has(plan.unknownPath)) this.settledUnknown.add(plan.unknownPath);
  }
}

/** Whether two sets of paths hold the same paths. */
export function samePaths(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const path of a) if (!b.has(path)) return false;
  return true;
}
