#!/usr/bin/env python3
"""Writes bookmark files shaped as a heavy user's, for the readers' figures.

    bench/bookmark_files.py OUT_DIR [--scale F]

Chromium `Bookmarks` (50,000 bookmarks with meta_info, ~29 MB), Firefox `places.sqlite`
(100,000 bookmarks beside 100,000 history places, ~98 MB), a Safari XML list of 40,000
bookmarks and a binary one of 18,000 bookmarks with their sync records and 1,000 reading-list
items (~13 MB). --scale multiplies every count, for smaller files of the same shape.
Beside them two hostile places files whose tables SQLite would compute: moz_bookmarks as a view
of ten million generated rows of 4 KB titles, and moz_places as a full-text virtual table.
"""
import argparse
import base64
import datetime
import json
import os
import plistlib
import random
import sqlite3
import uuid

WORDS = ("news reference recipe travel library archive guide manual notes weather music "
         "science history review tutorial forum photo video map shop docs blog").split()


def title(rng, words=6):
    return " ".join(rng.choice(WORDS).capitalize() for _ in range(words))


def url(rng, n):
    host = f"{rng.choice(WORDS)}{n % 997}.example.org"
    path = "/".join(rng.choice(WORDS) for _ in range(4))
    return f"https://{host}/{path}/{n}?ref={rng.randrange(10**8)}"


def chromium(path, bookmarks, rng):
    def leaf(n):
        return {
            "date_added": str(13300000000000000 + n * 1000000),
            "date_last_used": str(13350000000000000 + n * 1000000),
            "guid": str(uuid.UUID(int=rng.getrandbits(128))),
            "id": str(n + 10),
            "meta_info": {
                "power_bookmark_meta": base64.b64encode(rng.randbytes(30)).decode(),
            },
            "name": title(rng, 5),
            "type": "url",
            "url": url(rng, n),
        }

    folders, n = [], 0
    while n < bookmarks:
        children = [leaf(n + k) for k in range(min(200, bookmarks - n))]
        n += len(children)
        folders.append({"children": children, "date_added": "13300000000000000",
                        "date_modified": "13350000000000000",
                        "guid": str(uuid.UUID(int=rng.getrandbits(128))),
                        "id": str(10**7 + len(folders)), "name": title(rng, 2), "type": "folder"})
    root = lambda name, kids: {"children": kids, "date_added": "13300000000000000",
                               "guid": str(uuid.uuid4()), "id": "1", "name": name,
                               "type": "folder"}
    half = len(folders) // 2
    doc = {"checksum": "0" * 32, "roots": {
        "bookmark_bar": root("Bookmarks bar", folders[:half]),
        "other": root("Other bookmarks", folders[half:]),
        "synced": root("Mobile bookmarks", [])}, "version": 1}
    with open(path, "w") as out:
        json.dump(doc, out, indent=3, ensure_ascii=False)


# The browser's tables and indexes, shared with the readers' tests.
PLACES_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "places_schema.sql")


def guid(rng):
    return base64.urlsafe_b64encode(rng.randbytes(9)).decode()


def firefox(path, bookmarks, history, rng):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    with open(PLACES_SCHEMA) as schema:
        db.executescript("PRAGMA page_size=32768; PRAGMA journal_mode=OFF;" + schema.read())
    db.executemany("INSERT INTO moz_origins VALUES (?, 'https://', ?, 100, 0, NULL, 0)",
                   [(i + 1, f"{w}{i}.example.org") for i, w in
                    ((i, WORDS[i % len(WORDS)]) for i in range(997))])
    places, visits = [], []
    for n in range(bookmarks + history):
        address = url(rng, n)
        host = address.split("/")[2]
        places.append((n + 1, address, title(rng), host[::-1] + ".", rng.randrange(1, 9),
                       rng.randrange(100, 9000), 1700000000000000 + n, guid(rng),
                       1 if n < bookmarks else 0, hash(address) & 0xFFFFFFFFFFFF,
                       title(rng, 20) if n % 8 == 0 else None,
                       url(rng, n) + "/preview.jpg" if n % 6 == 0 else None,
                       title(rng, 2), n % 997 + 1))
        for k in range(1):
            visits.append((None, 0, n + 1, 1690000000000000 + n * 7 + k, 1, 0))
    db.executemany(
        "INSERT INTO moz_places (id, url, title, rev_host, visit_count, frecency,"
        " last_visit_date, guid, foreign_count, url_hash, description, preview_image_url,"
        " site_name, origin_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", places)
    db.executemany("INSERT INTO moz_historyvisits VALUES (?,?,?,?,?,?,0,NULL)", visits)
    marks = [(1, 2, None, 0, 0, "", "root________"), (2, 2, None, 1, 0, "menu", "menu________"),
             (3, 2, None, 1, 1, "toolbar", "toolbar_____"), (4, 2, None, 1, 2, "tags", "tags________"),
             (5, 2, None, 1, 3, "unfiled", "unfiled_____"), (6, 2, None, 1, 4, "mobile", "mobile______")]
    next_id, folder = 100, None
    for n in range(bookmarks):
        if n % 250 == 0:
            folder = next_id
            marks.append((folder, 2, None, (2, 3, 5, 6)[n // 250 % 4], n // 250, title(rng, 2),
                          guid(rng)))
            next_id += 1
        marks.append((next_id, 1, n + 1, folder, n % 250, title(rng), guid(rng)))
        next_id += 1
    db.executemany("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded,"
                   " lastModified, guid) VALUES (?,?,?,?,?,?,1700000000000000,"
                   " 1700000000000000,?)", marks)
    db.commit()
    db.close()


def safari_leaf(rng, n, sync):
    leaf = {"URIDictionary": {"title": title(rng)}, "URLString": url(rng, n),
            "WebBookmarkType": "WebBookmarkTypeLeaf",
            "WebBookmarkUUID": str(uuid.UUID(int=rng.getrandbits(128))).upper()}
    if sync:
        leaf["Sync"] = {"Data": rng.randbytes(360),
                        "ServerID": "Bookmark/" + str(uuid.UUID(int=rng.getrandbits(128)))}
    return leaf


def safari_reading_item(rng, n):
    item = safari_leaf(rng, 10**6 + n, True)
    day = datetime.datetime(2024, 1, 1) + datetime.timedelta(minutes=n)
    item["ReadingList"] = {"DateAdded": day, "PreviewText": title(rng, 30)}
    item["ReadingListNonSync"] = {"neverFetchedMetadata": False, "siteName": title(rng, 2),
                                  "DateLastFetched": day, "FetchResult": 1,
                                  "imageURL": url(rng, n) + ".jpg"}
    return item


def safari(path, bookmarks, reading, sync, fmt, rng):
    folders, n = [], 0
    while n < bookmarks:
        kids = [safari_leaf(rng, n + k, sync) for k in range(min(200, bookmarks - n))]
        n += len(kids)
        folders.append({"Children": kids, "Title": title(rng, 2),
                        "WebBookmarkType": "WebBookmarkTypeList",
                        "WebBookmarkUUID": str(uuid.UUID(int=rng.getrandbits(128))).upper()})
    children = [{"Title": "BookmarksBar", "Children": folders[: len(folders) // 2],
                 "WebBookmarkType": "WebBookmarkTypeList", "WebBookmarkUUID": str(uuid.uuid4())},
                {"Title": "BookmarksMenu", "Children": folders[len(folders) // 2:],
                 "WebBookmarkType": "WebBookmarkTypeList", "WebBookmarkUUID": str(uuid.uuid4())}]
    if reading:
        children.append({"Title": "com.apple.ReadingList",
                         "Children": [safari_reading_item(rng, k) for k in range(reading)],
                         "WebBookmarkType": "WebBookmarkTypeList",
                         "WebBookmarkUUID": str(uuid.uuid4())})
    root = {"Children": children, "Title": "", "WebBookmarkFileVersion": 1,
            "WebBookmarkType": "WebBookmarkTypeList", "WebBookmarkUUID": "Root"}
    with open(path, "wb") as out:
        plistlib.dump(root, out, fmt=fmt, sort_keys=True)


def hostile_places(out):
    view = os.path.join(out, "places-view.sqlite")
    virtual = os.path.join(out, "places-virtual.sqlite")
    for path in (view, virtual):
        if os.path.exists(path):
            os.remove(path)
    db = sqlite3.connect(view)
    db.executescript(
        "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);"
        "INSERT INTO moz_places VALUES (1, 'https://a.test/');"
        "CREATE VIEW moz_bookmarks AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
        " SELECT i + 1 FROM n WHERE i < 10000000) SELECT 100 + i AS id, 1 AS type, 1 AS fk,"
        " 3 AS parent, i AS position, printf('%.*c', 4096, 'x') AS title FROM n;")
    db.close()
    db = sqlite3.connect(virtual)
    db.executescript(
        "CREATE VIRTUAL TABLE moz_places USING fts4(id, url);"
        "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
        " parent INTEGER, position INTEGER, title LONGVARCHAR);"
        "INSERT INTO moz_bookmarks VALUES (100, 1, 1, 3, 0, 't');")
    db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    count = lambda n: max(1, int(n * args.scale))
    rng = random.Random(61)
    chromium(os.path.join(args.out, "Bookmarks"), count(50000), rng)
    firefox(os.path.join(args.out, "places.sqlite"), count(100000), count(100000), rng)
    safari(os.path.join(args.out, "Bookmarks.xml.plist"), count(40000), 0, False,
           plistlib.FMT_XML, rng)
    safari(os.path.join(args.out, "Bookmarks.plist"), count(18000), count(1000), True,
           plistlib.FMT_BINARY, rng)
    hostile_places(args.out)


if __name__ == "__main__":
    main()
