// Word-level agreement of our article extraction with the peer readability (under jsdom) on the
// corpus pages: for each page the multiset of lower-case words of both texts is compared, and
// precision (of ours), recall (of the peer's) and their harmonic mean F1 are printed, with the
// median F1. Usage: node article_quality.mjs TOOL PAGE...
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { JSDOM, VirtualConsole } from "jsdom";
import { Readability } from "@mozilla/readability";

const [tool, ...pages] = process.argv.slice(2);
const ours = JSON.parse(execFileSync(tool, ["text", ...pages], { maxBuffer: 1 << 28 }).toString());

const words = (text) => (text ?? "").toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? [];
function agreement(a, b) {
  const counts = new Map();
  for (const w of b) counts.set(w, (counts.get(w) ?? 0) + 1);
  let common = 0;
  for (const w of a) {
    const n = counts.get(w) ?? 0;
    if (n > 0) { common++; counts.set(w, n - 1); }
  }
  const precision = a.length ? common / a.length : (b.length ? 0 : 1);
  const recall = b.length ? common / b.length : (a.length ? 0 : 1);
  const f1 = precision + recall ? (2 * precision * recall) / (precision + recall) : 0;
  return { precision, recall, f1 };
}

const quiet = new VirtualConsole();
const rows = [];
for (const file of pages) {
  const html = readFileSync(file, "utf8");
  const dom = new JSDOM(html, { url: "https://example.com/articles/page.html", virtualConsole: quiet });
  const peer = new Readability(dom.window.document).parse();
  const name = basename(file);
  const a = words(ours[name]), b = words(peer?.textContent);
  rows.push({ name, ours: a.length, peer: b.length, ...agreement(a, b) });
}
const pad = (s, n) => String(s).padEnd(n);
console.log(`| ${pad("page", 22)} | words (ours) | words (peer) | precision | recall |   F1  |`);
console.log(`|${"-".repeat(24)}|--------------|--------------|-----------|--------|-------|`);
for (const r of rows)
  console.log(`| ${pad(r.name, 22)} | ${pad(r.ours, 12)} | ${pad(r.peer, 12)} | ${r.precision.toFixed(3)}     | ${r.recall.toFixed(3)}  | ${r.f1.toFixed(3)} |`);
const f1s = rows.map((r) => r.f1).sort((x, y) => x - y);
const mid = f1s.length >> 1;
const median = f1s.length % 2 ? f1s[mid] : (f1s[mid - 1] + f1s[mid]) / 2;
console.log(`\nmedian F1 ${median.toFixed(3)} over ${rows.length} pages (lowest ${f1s[0].toFixed(3)})`);
