#!/usr/bin/env python3
"""Our Markdown rendering beside cmark-gfm's on real files.

Collects the Markdown files that installed Debian and npm packages ship (READMEs, changelogs,
docs; compressed ones are unpacked into a temporary folder), renders each with our renderer
(doroze-markdown-tool, as the program opens it) and with Debian's cmark-gfm (tables,
strikethrough, autolinks, task lists, footnotes), and compares the rendered structure: the block
elements in order with their texts, and the footnotes by label. Prints one line per file
(agree, or differ with the cause and the first differing block) and a summary by cause.

Usage: bench/markdown_corpus.py [--build DIR] [--limit N] [--show CAUSE|all] [--quiet]

The corpus is what the machine has installed; a few doc-heavy packages enlarge it past a thousand
files (apt-get install --no-install-recommends eslint node-babel7 librust-reqwest-dev).
"""

import argparse
import difflib
import gzip
import hashlib
import html
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEARCHED = [
    "/usr/share/doc",
    "/usr/share",
    "/usr/lib/node_modules",
    "/usr/lib",
    os.path.join(ROOT, "ui", "node_modules"),
    os.path.join(ROOT, "bench", "peers", "node_modules"),
]
SUFFIXES = (".md", ".markdown", ".mdown", ".mkd")
MAX_BYTES = 8 * 1024 * 1024
CMARK = ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink",
         "-e", "tasklist", "-e", "footnotes"]

# Elements whose text is compared; the others only mark where such a text ends.
TEXT_BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "pre", "th", "td", "dt", "dd",
               "summary", "caption", "figcaption"}
# (A table's head and body are left out: an empty body is written by us, not by cmark-gfm.)
CONTAINERS = {"blockquote", "ul", "ol", "table", "tr", "hr", "div", "section",
              "details", "dl", "article", "aside", "header", "footer", "nav", "figure",
              "center", "main", "address", "form", "fieldset"}
VOID = {"br", "hr", "img", "input", "meta", "link", "col", "area", "base", "embed", "source",
        "track", "wbr", "param"}


def collect():
    """Markdown files of the installed packages, one of each content."""
    seen_paths, seen_digests, files = set(), set(), []
    unpack = tempfile.mkdtemp(prefix="md-corpus-")
    for base in SEARCHED:
        for folder, dirs, names in os.walk(base):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in names:
                lower = name.lower()
                packed = lower.endswith(".gz")
                stem = lower[:-3] if packed else lower
                if not stem.endswith(SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                real = os.path.realpath(path)
                if real in seen_paths or not os.path.isfile(real):
                    continue
                seen_paths.add(real)
                try:
                    if os.path.getsize(real) > MAX_BYTES:
                        continue
                    data = gzip.open(real).read(MAX_BYTES + 1) if packed else open(real, "rb").read()
                except (OSError, EOFError, gzip.BadGzipFile):
                    continue
                if not data.strip() or len(data) > MAX_BYTES:
                    continue
                digest = hashlib.sha256(data).hexdigest()
                if digest in seen_digests:
                    continue
                seen_digests.add(digest)
                if packed:
                    target = os.path.join(unpack, digest[:16] + ".md")
                    with open(target, "wb") as out:
                        out.write(data)
                    files.append((path, target, data))
                else:
                    files.append((path, real, data))
    return unpack, files


def body_after_frontmatter(text):
    """The text our parser renders: without a leading frontmatter block."""
    rest = text.lstrip()
    if not rest.startswith("---"):
        return text
    start = len(text) - len(rest) + 3
    end = text.find("\n---", start)
    return text if end < 0 else text[end + 4:]


class Structure(html.parser.HTMLParser):
    """The blocks of a rendering: (element, text) in order, and the footnotes by label."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks = []
        self.notes = {}
        self.stack = []       # open elements
        self.text = []        # text of the innermost open text block
        self.note = None      # label of the footnote whose text is gathered
        self.note_text = []
        self.note_depth = 0
        self.skip = 0         # inside a part of the footnote markup that carries no text

    def flush(self, tag):
        words = " ".join("".join(self.text).split())
        self.text = []
        if tag == "pre" or words:
            target = self.note_text if self.note is not None else self.blocks
            target.append((tag, words))

    def innermost_text_block(self):
        for tag in reversed(self.stack):
            if tag in TEXT_BLOCKS:
                return tag
        return "text"

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        cls = attrs.get("class") or ""
        if self.skip:
            if tag not in VOID:
                self.skip += 1
            return
        # Footnote definitions: ours where they are defined, cmark-gfm's in a closing section.
        if tag == "div" and "footnote-definition" in cls.split():
            self.start_note(attrs.get("id", ""), tag)
            return
        if tag == "li" and (attrs.get("id") or "").startswith("fn-") and self.in_section():
            self.start_note(attrs["id"][3:], tag)
            return
        if tag == "section" and "footnotes" in cls.split():
            self.stack.append("footnotes")
            return
        if tag == "sup" and "footnote-definition-label" in cls:
            self.skip = 1
            return
        if tag == "a" and "footnote-backref" in cls:
            self.skip = 1
            return
        if tag == "a" and (attrs.get("href") or "").startswith("#") and self.stack and \
                self.stack[-1] == "sup":
            label = attrs["href"][1:]
            label = label[3:] if label.startswith("fn-") else label
            self.text.append("[^%s]" % label)
            self.skip = 1
            return
        if tag in TEXT_BLOCKS or tag in CONTAINERS:
            self.flush(self.innermost_text_block())
            if tag in CONTAINERS and (self.note is not None or not self.in_section()):
                (self.note_text if self.note is not None else self.blocks).append((tag, ""))
        if tag == "img":
            alt = " ".join((attrs.get("alt") or "").split())
            # A heading is written as its plain text (ours by design): an image there is its alt.
            in_heading = any(HEADING.match(t) for t in self.stack)
            self.text.append(alt if in_heading else "[img %s]" % alt)
        if tag == "br":
            self.text.append(" ")
        if tag not in VOID:
            self.stack.append(tag)
        if self.note is not None:
            self.note_depth += tag not in VOID

    def in_section(self):
        return "footnotes" in self.stack

    def start_note(self, label, tag):
        self.flush(self.innermost_text_block())
        self.note = label
        self.note_text = []
        self.note_depth = 1
        self.stack.append(tag)

    def handle_endtag(self, tag):
        if self.skip:
            self.skip -= 1
            return
        if tag in VOID:
            return
        if tag in TEXT_BLOCKS or tag in CONTAINERS or tag == "footnotes":
            self.flush(tag if tag in TEXT_BLOCKS else self.innermost_text_block())
        if tag in self.stack:
            while self.stack:
                top = self.stack.pop()
                if self.note is not None:
                    self.note_depth -= 1
                    if self.note_depth == 0:
                        self.notes[self.note] = self.note_text
                        self.note = None
                        break
                if top == tag or (top == "footnotes" and tag == "section"):
                    break

    def handle_data(self, data):
        if not self.skip:
            self.text.append(data)

    def close(self):
        super().close()
        self.flush(self.innermost_text_block())
        if self.note is not None:
            self.notes[self.note] = self.note_text
        return self


def structure(rendered):
    parser = Structure()
    parser.feed(rendered)
    parser.close()
    return parser


HEADING = re.compile(r"h[1-6]$")


def cause_of(ours, theirs, source):
    """A name for why two renderings differ, judged from the first differing blocks."""
    if source.startswith("\ufeff") and ours and "\ufeff" in ours[0][1]:
        return "byte-order mark"
    matcher = difflib.SequenceMatcher(None, ours, theirs, autojunk=False)
    for op, a1, a2, b1, b2 in matcher.get_opcodes():
        if op == "equal":
            continue
        mine, other = ours[a1:a2], theirs[b1:b2]
        mine_text = " ".join(t for _, t in mine)
        other_text = " ".join(t for _, t in other)
        tags_mine = [t for t, _ in mine]
        tags_other = [t for t, _ in other]
        if any(t in ("th", "td", "table") for t in tags_other) and \
                not any(t in ("th", "td", "table") for t in tags_mine):
            return "table right under a paragraph line"
        # (A comment carries no text: the row it became is an empty one.)
        if ("tr", "") in mine and ("tr", "") not in other:
            return "HTML comment after a table read as a row"
        if "p" in tags_mine and any(HEADING.match(t) or t == "text" for t in tags_other) and \
                re.search(r"(?im)^\s*<h[2-6]", source):
            return "HTML heading block wrapped in a paragraph"
        if any(t == "pre" and "```" in x for t, x in mine) and \
                tags_other.count("pre") > tags_mine.count("pre"):
            return "list item closing early after a fence"
        if tags_mine[:2] == ["p", "pre"] and tags_other[:1] == ["pre"]:
            return "indented block after an empty list item"
        if any(HEADING.match(t) for t in tags_other) and "{" in other_text and \
                "{" not in mine_text:
            return "heading attribute block (ours by design)"
        if tags_mine == tags_other and all(HEADING.match(t) for t in tags_mine) and \
                set(mine_text.split()) <= set(other_text.split()):
            return "inline HTML in a heading (dropped by design)"
        if "[^" in mine_text or "[^" in other_text:
            return "footnote"
        strip = lambda s, chars: re.sub("[%s]" % re.escape(chars), "", s)
        if mine_text != other_text and strip(mine_text, "~") == strip(other_text, "~"):
            return "tilde strikethrough"
        if mine_text != other_text and strip(mine_text, "*_") == strip(other_text, "*_"):
            return "emphasis delimiters"
        if tags_mine.count("li") != tags_other.count("li") or \
                tags_mine.count("ul") + tags_mine.count("ol") != \
                tags_other.count("ul") + tags_other.count("ol"):
            return "list structure"
        if any(t == "pre" for t in tags_mine + tags_other):
            return "code block"
        if tags_mine == tags_other:
            return "inline text"
        return "block structure"
    return "footnote"


def render_ours(tool, files, out_dir):
    listing = "\n".join(path for _, path, _ in files) + "\n"
    subprocess.run([tool, out_dir], input=listing.encode(), check=True)


def cmark(path):
    done = subprocess.run(CMARK, input=path, capture_output=True, timeout=120)
    return done.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--show", default="", help="print the differing blocks of this cause (or of all)")
    parser.add_argument("--quiet", action="store_true", help="only the summary")
    args = parser.parse_args()
    tool = os.path.join(args.build, "doroze-markdown-tool")
    if not os.access(tool, os.X_OK):
        sys.exit("%s is missing: build first (scripts/build)" % tool)
    if not shutil.which("cmark-gfm"):
        sys.exit("cmark-gfm is missing: scripts/setup installs it")

    unpack, files = collect()
    try:
        text_files = []
        skipped = 0
        for name, path, data in files:
            try:
                text_files.append((name, path, data.decode("utf-8")))
            except UnicodeDecodeError:
                skipped += 1
        if args.limit:
            text_files = text_files[:args.limit]
        out_dir = tempfile.mkdtemp(prefix="md-corpus-ours-")
        try:
            render_ours(tool, text_files, out_dir)
            bodies = [body_after_frontmatter(t).encode() for _, _, t in text_files]
            with ThreadPoolExecutor(max_workers=3) as pool:
                theirs_all = list(pool.map(cmark, bodies))
            causes = Counter()
            examples = defaultdict(list)
            agree = 0
            total_bytes = 0
            for index, ((name, _, text), theirs_html) in enumerate(zip(text_files, theirs_all)):
                total_bytes += len(text.encode())
                ours_path = os.path.join(out_dir, "%d.html" % index)
                if not os.path.exists(ours_path):
                    print("differ  %-28s %s" % ("our parse failed", name))
                    causes["our parse failed"] += 1
                    continue
                ours = structure(open(ours_path, encoding="utf-8").read())
                theirs = structure(theirs_html)
                referenced = {label for _, t in ours.blocks for label in
                              re.findall(r"\[\^([^\]]+)\]", t)}
                # cmark-gfm leaves out a definition that no reference names.
                our_notes = {k: v for k, v in ours.notes.items() if k in referenced or
                             k in theirs.notes}
                if ours.blocks == theirs.blocks and our_notes == theirs.notes:
                    agree += 1
                    if not args.quiet:
                        print("agree   %-28s %s" % ("", name))
                    continue
                if ours.blocks == theirs.blocks:
                    cause = "footnote"
                    mine, other = sorted(our_notes.items()), sorted(theirs.notes.items())
                else:
                    cause = cause_of(ours.blocks, theirs.blocks, text)
                    mine, other = ours.blocks, theirs.blocks
                causes[cause] += 1
                examples[cause].append(name)
                if not args.quiet:
                    print("differ  %-28s %s" % (cause, name))
                if args.show in (cause, "all"):
                    diff = difflib.unified_diff([repr(b) for b in mine], [repr(b) for b in other],
                                                "ours", "cmark-gfm", n=1, lineterm="")
                    for line in list(diff)[:14]:
                        print("        " + line[:160])
        finally:
            shutil.rmtree(out_dir, ignore_errors=True)
    finally:
        shutil.rmtree(unpack, ignore_errors=True)

    compared = len(text_files)
    print()
    print("files compared: %d (%.1f MB; %d not UTF-8 left out)" %
          (compared, total_bytes / 1e6, skipped))
    print("agree: %d (%.1f%%)   differ: %d" %
          (agree, 100.0 * agree / max(compared, 1), compared - agree))
    for cause, count in causes.most_common():
        print("  %5d  %s   e.g. %s" % (count, cause, examples[cause][0]))


if __name__ == "__main__":
    main()
