// Prints the text that the peer readability extracts from each page given on the command line,
// as one JSON object from the page's path, as given, to text (null when it finds no article).
import { readFileSync } from "node:fs";
import { JSDOM, VirtualConsole } from "jsdom";
import { Readability } from "@mozilla/readability";

const quiet = new VirtualConsole();
const texts = {};
for (const file of process.argv.slice(2)) {
  const html = readFileSync(file, "utf8");
  const dom = new JSDOM(html, { url: "https://example.com/articles/page.html", virtualConsole: quiet });
  const article = new Readability(dom.window.document).parse();
  texts[file] = article ? article.textContent : null;
}
process.stdout.write(JSON.stringify(texts));
