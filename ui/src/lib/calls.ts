// Calls whose failure the page shrugs off: an error answer and a call that cannot be made at all
// (the bridge's Error) count alike, as "nothing". Callers that must tell the two apart (the
// settings' load, the reload of a document changed on disk) keep their own handling.

import type { CommandResult } from './generated/commands';

/** The data of an ok answer; null for an error answer or a call that could not be made. */
export async function orNull<T>(call: () => Promise<CommandResult<T>>): Promise<T | null> {
  try {
    const reply = await call();
    return reply.status === 'ok' ? reply.data : null;
  } catch {
    return null;
  }
}

/** Whether the call was answered ok: for commands whose answer is unit, where null says nothing. */
export async function succeeded(call: () => Promise<CommandResult<unknown>>): Promise<boolean> {
  try {
    return (await call()).status === 'ok';
  } catch {
    return false;
  }
}
