// Speed of turning a 1 MB page into Markdown: ours (doroze-article-tool: extraction with the
// lazy-image pass, the readable-article extractor and the converter) against the peer
// readability plus turndown under jsdom (parsing included on both sides), on the same page in
// the same run. Usage: node article_speed.mjs TOOL [ROUNDS]
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { JSDOM, VirtualConsole } from "jsdom";
import { Readability } from "@mozilla/readability";
import TurndownService from "turndown";

const [tool, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText ?? 10);

// A long article with the clutter of a news site, about 1 MB.
const sentence = (i) =>
  `Paragraph ${i} tells, in plain words and at some length, how the river, the mill and the town ` +
  `grew together over the years, with <a href="/topics/t${i % 40}">a link</a>, <em>emphasis</em> ` +
  `and <strong>strong words</strong> here and there, as real articles have them.`;
let article = "";
for (let i = 0; article.length < 700_000; ++i) {
  if (i % 25 === 0) article += `<h2>Section ${i / 25}</h2>`;
  if (i % 40 === 7) article += `<figure><img src="/img/p${i}.jpg" alt="Picture ${i}"><figcaption>Caption ${i}</figcaption></figure>`;
  if (i % 60 === 13) article += `<ul>${"<li>An item of a list inside the article text</li>".repeat(5)}</ul>`;
  if (i % 90 === 21) article += `<table><tr><th>Year</th><th>Level</th></tr>${"<tr><td>1990</td><td>2.1 m</td></tr>".repeat(6)}</table>`;
  article += `<p>${sentence(i)}</p>\n`;
}
let clutter = `<nav class="menu">${'<a href="/s">Section</a> '.repeat(200)}</nav>`;
clutter += `<aside class="sidebar">${'<div class="widget"><a href="/x">Most read story of the day</a></div>'.repeat(400)}</aside>`;
let comments = '<section class="comments">';
while (comments.length < 250_000) comments += '<div class="comment"><p class="author">reader</p><p>I disagree with most of this, though the part about the mill is right.</p></div>';
comments += "</section>";
const page = `<!DOCTYPE html><html><head><title>A Very Long Read | The Chronicle</title><script>var x=1;</script></head><body>${clutter}<article class="story"><h1>A Very Long Read</h1>${article}</article>${comments}<footer>Copyright</footer></body></html>`;

const dir = mkdtempSync(join(tmpdir(), "doroze-article-speed-"));
const file = join(dir, "page.html");
writeFileSync(file, page);

const quiet = new VirtualConsole();
const turndown = new TurndownService();
let peerMarkdown = 0;
const peerStart = performance.now();
for (let i = 0; i < rounds; ++i) {
  const dom = new JSDOM(page, { url: "https://example.com/articles/page.html", virtualConsole: quiet });
  const parsed = new Readability(dom.window.document).parse();
  peerMarkdown = turndown.turndown(parsed.content).length;
}
const peerMs = (performance.now() - peerStart) / rounds;

const ours = JSON.parse(execFileSync(tool, ["time", file, String(rounds)]).toString());
rmSync(dir, { recursive: true });

console.log(`page: ${(Buffer.byteLength(page) / 1e6).toFixed(2)} MB, ${rounds} rounds each`);
console.log("| pipeline                               | ms per page | Markdown bytes |");
console.log("|----------------------------------------|-------------|----------------|");
console.log(`| ours (extract + convert)               | ${ours.ms.toFixed(1).padStart(11)} | ${String(ours.markdown_bytes).padStart(14)} |`);
console.log(`| readability + turndown under jsdom     | ${peerMs.toFixed(1).padStart(11)} | ${String(peerMarkdown).padStart(14)} |`);
console.log(`\nours is ${(peerMs / ours.ms).toFixed(1)}x faster`);
