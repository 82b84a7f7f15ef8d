#!/usr/bin/env python3
"""Hostile inputs and faults, measured as a user meets them: each case runs the real programs
(doroze-invoke, doroze-testhost) of one build on a generated input and prints its wall time,
peak memory (the process's maximum resident set) and outcome.

    bench/hostile_inputs.py [build-dir] [case ...]

Every case runs in its own temporary HOME; nothing outside it is touched. A case that runs
longer than its time limit is stopped and reported as such.
"""

import http.server
import json
import os
import plistlib
import struct
import threading
import zlib
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

LIMIT_S = 120


def measured(argv, env, limit=LIMIT_S):
    """Like run, but the peak memory is the child's own (measured by a fresh python)."""
    probe = ("import os,resource,subprocess,sys,time;"
             "t=time.monotonic();p=subprocess.run(sys.argv[2:],stdout=subprocess.PIPE,"
             "stderr=subprocess.PIPE,timeout=float(sys.argv[1]));"
             "u=resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss;"
             "sys.stderr.write(p.stderr.decode(errors='replace')[:200]);"
             "print(p.returncode, time.monotonic()-t, u, len(p.stdout))")
    try:
        p = subprocess.run([sys.executable, "-c", probe, str(limit)] + argv, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=limit + 30)
    except subprocess.TimeoutExpired:
        return limit, None, f"stopped after {limit} s"
    if p.returncode != 0:
        return limit, None, f"stopped after {limit} s"
    code, seconds, peak_kb, size = p.stdout.decode().split()
    code = int(code)
    if code < 0:
        outcome = f"killed by {signal.Signals(-code).name}"
    elif code == 0:
        outcome = f"ok ({size} bytes)"
    else:
        outcome = "error: " + p.stderr.decode(errors="replace").strip().splitlines()[-1][:110]
    return float(seconds), int(peak_kb) / 1024, outcome


def home_env(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return env


def report(name, seconds, peak, outcome):
    memory = f"{peak:9.1f} MiB" if peak is not None else f"{'-':>13}"
    print(f"{name:<28} {seconds:9.2f} s {memory}  {outcome}", flush=True)


# ---- cases ---------------------------------------------------------------------------------

def case_reply_tsv(b, home, env):
    path = os.path.join(home, "tabs.tsv")
    with open(path, "wb") as f:
        f.write(b"\t" * (20 << 20))
    return measured([b.invoke, "open_file", json.dumps({"path": path})], env)


def case_reply_csv(b, home, env):
    path = os.path.join(home, "commas.csv")
    with open(path, "wb") as f:
        f.write(b"," * (20 << 20))
    return measured([b.invoke, "open_file", json.dumps({"path": path})], env)


def case_reply_ini(b, home, env):
    path = os.path.join(home, "equals.ini")
    with open(path, "wb") as f:
        f.write(b"=\n" * 10_000_000)
    return measured([b.invoke, "open_file", json.dumps({"path": path})], env)


def nested_folders(home, depth):
    root = os.path.join(home, "deep")
    os.mkdir(root)
    fd = os.open(root, os.O_RDONLY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=fd)
        child = os.open("d", os.O_RDONLY, dir_fd=fd)
        os.close(fd)
        fd = child
    leaf = os.open("note.md", os.O_WRONLY | os.O_CREAT, dir_fd=fd)
    os.write(leaf, b"# deep\n")
    os.close(leaf)
    os.close(fd)
    return root


def case_scan_5000(b, home, env):
    root = nested_folders(home, 5000)
    return measured([b.invoke, "scan_directory", json.dumps({"path": root})], env)


def case_scan_30000(b, home, env):
    root = nested_folders(home, 30000)
    return measured([b.invoke, "scan_directory", json.dumps({"path": root})], env)


def write_metadata(home, records):
    folder = os.path.join(home, ".config", "doroze")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "metadata.json"), "w") as f:
        json.dump(records, f, indent=2)
    return os.path.join(folder, "metadata.json")


def case_metadata_100k(b, home, env):
    write_metadata(home, {f"/docs/note-{i:06}.md": {
        "last_opened": "2026-01-01T00:00:00.000000000+00:00", "open_count": 1, "tags": [],
        "pinned": False} for i in range(100_000)})
    return measured([b.invoke, "get_recent_files", json.dumps({"limit": 10})], env)


def case_chromium_300k_keys(b, home, env):
    path = os.path.join(home, "Bookmarks")
    meta = {f"key{i:06}": "v" for i in range(300_000)}
    doc = {"roots": {"bookmark_bar": {"type": "folder", "name": "Bar", "children": [
        {"type": "url", "name": "x", "url": "https://example.com/", "meta_info": meta}]}}}
    with open(path, "w") as f:
        json.dump(doc, f)
    return measured([b.invoke, "get_bookmarks", json.dumps({"kind": "Chrome", "path": path})],
                    env)


def case_parallel_record_30(b, home, env):
    os.makedirs(os.path.join(home, ".config", "doroze"), exist_ok=True)
    start = time.monotonic()
    procs = [subprocess.Popen([b.invoke, "record_file_open", json.dumps({"path": f"/d/{i}.md"})],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for i in range(30)]
    for p in procs:
        p.wait()
    seconds = time.monotonic() - start
    with open(os.path.join(home, ".config", "doroze", "metadata.json")) as f:
        kept = len(json.load(f))
    return seconds, None, f"{kept} of 30 records kept"


def case_growing_file(b, home, env):
    path = os.path.join(home, "growing.txt")
    with open(path, "wb") as f:
        f.write(b"x" * (1 << 20))
    writer = subprocess.Popen([sys.executable, "-c",
                               "import sys\nf=open(sys.argv[1],'ab',buffering=0)\n"
                               "b=b'y'*(1<<20)\nwhile True: f.write(b)", path])
    try:
        return measured([b.invoke, "open_file", json.dumps({"path": path})], env, limit=60)
    finally:
        writer.kill()
        writer.wait()
        os.unlink(path)


def shared_plist(levels, fan):
    """A binary plist whose folders share their children: fan**levels bookmarks of 1 KB."""
    leaf = {"WebBookmarkType": "WebBookmarkTypeLeaf",
            "URLString": "https://example.com/" + "x" * 1000}
    children = [leaf] * fan
    for _ in range(levels - 1):
        folder = {"WebBookmarkType": "WebBookmarkTypeList", "Title": "f", "Children": children}
        children = [folder] * fan
    return plistlib.dumps({"Children": children}, fmt=plistlib.FMT_BINARY)


def case_plist_shared(b, home, env):
    path = os.path.join(home, "Bookmarks.plist")
    with open(path, "wb") as f:
        f.write(shared_plist(5, 16))
    return measured([b.invoke, "get_bookmarks", json.dumps({"kind": "Safari", "path": path})],
                    env)


def case_places_100mb_title(b, home, env):
    path = os.path.join(home, "places.sqlite")
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);
        CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,
            parent INTEGER, position INTEGER, seed TEXT,
            title TEXT GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')) VIRTUAL);
        INSERT INTO moz_bookmarks (id, type, fk, parent, position) VALUES
            (1, 2, NULL, 0, 0), (3, 2, NULL, 1, 0);
        INSERT INTO moz_places VALUES (1, 'https://example.com/');
    """)
    db.executemany("INSERT INTO moz_bookmarks (id, type, fk, parent, position) VALUES "
                   "(?, 1, 1, 3, ?)", [(10 + i, i) for i in range(25)])
    db.commit()
    db.close()
    return measured([b.invoke, "get_bookmarks", json.dumps({"kind": "Firefox", "path": path})],
                    env)


class TestHost:
    def __init__(self, binary, env):
        self.proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        first = self.proc.stdout.readline().decode()
        address, token = first.split()[1:3]
        self.address = address.rstrip("/")
        self.token = token.split("=", 1)[1]

    def post(self, path, body, headers=None):
        request = urllib.request.Request(self.address + path, data=body, method="POST")
        request.add_header("Content-Type", "application/json")
        request.add_header("X-Doroze-Token", self.token)
        for k, v in (headers or {}).items():
            request.add_header(k, v)
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()
        except Exception as e:  # the host went away
            return None, str(e).encode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        return self.proc.returncode


def case_deep_arguments(b, home, env):
    host = TestHost(b.testhost, env)
    depth = 100_000
    body = b'{"x": ' + b"[" * depth + b"]" * depth + b"}"
    start = time.monotonic()
    status, answer = host.post("/__ipc/plugin:app%7Cversion", body)
    seconds = time.monotonic() - start
    alive = host.proc.poll() is None
    time.sleep(0.5)
    alive = alive and host.proc.poll() is None
    code = host.close()
    return seconds, None, (f"exit {code}; answer {status} {answer[:60].decode(errors='replace')}; host "
                           f"{'alive' if alive else 'died'}")


def case_asset_nul(b, home, env):
    host = TestHost(b.testhost, env)
    request = urllib.request.Request(host.address + "/__asset//etc/passwd%00.png")
    request.add_header("X-Doroze-Token", host.token)
    start = time.monotonic()
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            outcome = f"answer {answer.status} {answer.headers['Content-Type']}"
    except urllib.error.HTTPError as e:
        outcome = f"answer {e.code} {e.read()[:50].decode(errors='replace')}"
    seconds = time.monotonic() - start
    host.close()
    return seconds, None, outcome


def case_foreign_origin(b, home, env):
    host = TestHost(b.testhost, env)
    start = time.monotonic()
    status, answer = host.post("/__ipc/plugin:app%7Cversion", b"{}",
                               {"Origin": "http://127.0.0.1:1"})
    seconds = time.monotonic() - start
    host.close()
    return seconds, None, f"answer {status} {answer[:50].decode(errors='replace')}"


# ---- feeds and pages, served from loopback --------------------------------------------------

class Web:
    """A loopback HTTP server answering each path with a fixed body."""

    def __init__(self, answers):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                content_type, body = answers.get(self.path, ("text/plain", b"not here"))
                self.send_response(200 if self.path in answers else 404)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


ARTICLE = (b"<html><head><title>Page</title></head><body><article><p>" + b"Words of the article. " * 40
           + b"</p></article></body></html>")


def served(answers, run):
    web = Web(answers)
    try:
        return run(web.base)
    finally:
        web.close()


def case_feed_json_empty_items_inspect(b, home, env):
    body = b'{"version":"https://jsonfeed.org/version/1.1","items":[' + b"{}," * 22_000_000 + b"{}]}"
    return served({"/feed.json": ("application/feed+json", body)}, lambda base: measured(
        [b.invoke, "inspect_url", json.dumps({"url": base + "/feed.json"})], env))


def case_feed_json_empty_items_subscribe(b, home, env):
    body = b'{"version":"https://jsonfeed.org/version/1.1","items":[' + b"{}," * 22_000_000 + b"{}]}"
    return served({"/feed.json": ("application/feed+json", body)}, lambda base: measured(
        [b.invoke, "subscribe_feed", json.dumps({"url": base + "/feed.json"})], env))


def case_feed_rss_empty_items(b, home, env):
    body = b"<rss><channel><title>Empty</title>" + b"<item/>" * 9_500_000 + b"</channel></rss>"
    return served({"/feed.xml": ("application/rss+xml", body)}, lambda base: measured(
        [b.invoke, "subscribe_feed", json.dumps({"url": base + "/feed.xml", "count": 1})], env))


def case_feed_60mb_title(b, home, env):
    def run(base):
        body = (b"<rss><channel><title>" + b"t" * (50 << 20) + b"</title><item><title>"
                + b"e" * (10 << 20) + b"</title><link>" + base.encode() + b"/a</link></item>"
                b"</channel></rss>")
        answers["/feed.xml"] = ("application/rss+xml", body)
        seconds, peak, outcome = measured(
            [b.invoke, "subscribe_feed", json.dumps({"url": base + "/feed.xml"})], env)
        size = os.path.getsize(os.path.join(home, ".config/doroze/feeds/feeds.json"))
        return seconds, peak, f"{outcome}; feeds.json {size} bytes"
    answers = {"/a": ("text/html", ARTICLE)}
    return served(answers, run)


def case_page_7m_paragraphs(b, home, env):
    body = b"<html><body>" + b"<p>x</p>" * 7_000_000 + b"</body></html>"
    return served({"/page": ("text/html", body)}, lambda base: measured(
        [b.invoke, "save_page", json.dumps({"url": base + "/page"})], env))


def case_page_1m_attributes(b, home, env):
    attributes = b"".join(b" a%d=1" % i for i in range(1_000_000))
    body = b"<html><body><p" + attributes + b">x</p>" + ARTICLE + b"</body></html>"
    return served({"/page": ("text/html", body)}, lambda base: measured(
        [b.invoke, "save_page", json.dumps({"url": base + "/page"})], env))


def png(width, height, seed):
    rows = b"".join(b"\0" + bytes((seed + x + y) % 256 for x in range(width * 3))
                    for y in range(height))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def case_page_3000_images(b, home, env):
    answers = {f"/img/{i}.png": ("image/png", png(64, 48, i)) for i in range(3000)}
    images = b"".join(b'<p>Picture %d of the gallery, with its words.</p><img src="/img/%d.png">' % (i, i)
                      for i in range(3000))
    answers["/page"] = ("text/html", b"<html><body><article>" + images + b"</article></body></html>")
    return served(answers, lambda base: measured(
        [b.invoke, "save_page", json.dumps({"url": base + "/page"})], env))


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


class Build:
    def __init__(self, folder):
        self.invoke = os.path.join(folder, "doroze-invoke")
        self.testhost = os.path.join(folder, "doroze-testhost")


def main():
    args = sys.argv[1:]
    folder = args.pop(0) if args and os.path.isdir(args[0]) else "build"
    build = Build(os.path.abspath(folder))
    names = args or list(CASES)
    print(f"{'case':<28} {'time':>11} {'peak':>13}  outcome  ({folder})")
    for name in names:
        home = tempfile.mkdtemp(prefix=f"hostile-{name}-")
        try:
            seconds, peak, outcome = CASES[name](build, home, home_env(home))
            report(name, seconds, peak, outcome)
        finally:
            subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
