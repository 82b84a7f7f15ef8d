import { describe, expect, it } from 'vitest';
import { DocumentReloads, type ReloadTimers } from './documentReloads';

// A clock the test moves by hand, with the timers it holds.
class FakeTimers implements ReloadTimers {
  time = 0;
  private due: { at: number; run: () => void; id: number }[] = [];
  private next = 1;
  now = () => this.time;
  setTimeout = (run: () => void, ms: number) => {
    const id = this.next++;
    this.due.push({ at: this.time + ms, run, id });
    return id;
  };
  clearTimeout = (handle: unknown) => {
    this.due = this.due.filter((t) => t.id !== handle);
  };
  async advance(ms: number) {
    const end = this.time + ms;
    for (;;) {
      this.due.sort((a, b) => a.at - b.at);
      const first = this.due[0];
      if (!first || first.at > end) break;
      this.due.shift();
      this.time = first.at;
      first.run();
      await Promise.resolve();
    }
    this.time = end;
    await Promise.resolve();
  }
}

// Reloads that answer when the test says, each recording when it was asked and whether it showed.
function harness(settle = 300, maxWait = 1000) {
  const timers = new FakeTimers();
  const asked: number[] = [];
  const shown: number[] = [];
  const pending: (() => void)[] = [];
  const reloads = new DocumentReloads(
    (stale) =>
      new Promise<boolean>((resolve) => {
        asked.push(timers.time);
        pending.push(() => {
          const show = !stale();
          if (show) shown.push(timers.time);
          resolve(show);
        });
      }),
    settle,
    maxWait,
    timers,
  );
  const answer = async () => {
    pending.shift()?.();
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { timers, reloads, asked, shown, answer, pending };
}

describe('reloading the open document after changes on disk', () => {
  it('a burst of changes gives one reload, once they have settled', async () => {
    const h = harness();
    for (let i = 0; i < 200; i++) {
      h.reloads.changed();
      await h.timers.advance(1);
    }
    expect(h.asked).toEqual([]);
    await h.timers.advance(300);
    expect(h.asked).toHaveLength(1);
    expect(h.asked[0]).toBeGreaterThanOrEqual(499); // 300 ms after the last change
    await h.answer();
    expect(h.shown).toHaveLength(1);
  });

  it('a file that never stops changing is read at most once a max wait, and never twice at once', async () => {
    const h = harness();
    for (let t = 0; t < 5000; t += 100) {
      h.reloads.changed();
      await h.timers.advance(100);
      if (h.pending.length > 0 && t % 400 === 0) await h.answer();
    }
    expect(h.asked.length).toBeGreaterThanOrEqual(3);
    expect(h.asked.length).toBeLessThanOrEqual(6);
    for (let i = 1; i < h.asked.length; i++) expect(h.asked[i] - h.asked[i - 1]).toBeGreaterThanOrEqual(1000);
    expect(h.pending.length).toBeLessThanOrEqual(1);
  });

  it('an answer overtaken by a change gives way to the reload that follows it, unless the reader has waited long', async () => {
    const h = harness();
    h.reloads.changed();
    await h.timers.advance(300);
    expect(h.asked).toEqual([300]);
    h.reloads.changed(); // while the first is under way
    await h.timers.advance(300);
    expect(h.asked).toEqual([300]); // one at a time
    await h.answer(); // stale: dropped; the next follows a second after the first was asked for
    expect(h.shown).toEqual([]);
    expect(h.asked).toEqual([300]);
    await h.timers.advance(700);
    expect(h.asked).toEqual([300, 1300]);
    await h.answer();
    expect(h.shown).toEqual([1300]);

    // The reader has waited over a second since content last came: a stale answer is shown on the way.
    await h.timers.advance(2000);
    h.reloads.changed();
    await h.timers.advance(300);
    h.reloads.changed();
    await h.answer();
    expect(h.shown).toEqual([1300, 3600]);
  });

  it('another document made current drops what was waiting', async () => {
    const h = harness();
    h.reloads.changed();
    h.reloads.cancel();
    await h.timers.advance(2000);
    expect(h.asked).toEqual([]);
    expect(h.reloads.busy).toBe(false);
  });
});
