#!/usr/bin/env python3
"""Real cards read by the local service, with no fixtures: a rendered card imported with quillory-cli
and synchronised until its fields arrive; a phone photo of two cards on a desk, imported as two cards
that come back read as well; then twenty cards uploaded at once, while file lists are asked for and
timed: the service keeps answering while it reads.

Usage: ocr_end_to_end_test.py SERVER CLI GENERATOR PHOTO_GENERATOR   (run inside dbus-run-session: the
password goes to a keyring daemon of the test's own)
Prints 'N passed, N failed' and exits non-zero on a failure.
"""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from service_session import ServiceSession  # noqa: E402

SERVER, CLI, GENERATOR, PHOTO_GENERATOR = sys.argv[1:5]
MAIL, PASSWORD = ServiceSession.MAIL, ServiceSession.PASSWORD
FIRST_SEED, BATCH = 3, 20
results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    results["passed" if condition else "failed"] += 1
    if not condition:
        print(f"FAILED: {name} {detail}")


def synchronised(cli, count):
    """Synchronises until count cards carry fields from the service (or two minutes pass); gives the cards."""
    cards, deadline = [], time.monotonic() + 120
    while time.monotonic() < deadline:
        code, out, err = cli("sync")
        check("sync", code == 0, out + err)
        cards = json.loads(cli("list", "--json")[1])
        if sum(1 for c in cards if c.get("local_status") in ("Digitized", "Downloaded")) >= count:
            break
        time.sleep(1)
    return cards


def post(port, name, children=""):
    body = (f'<?xml version="1.0" encoding="UTF-8"?><request command="{name}" version="1.0">'
            f"<mailaddress>{MAIL}</mailaddress><password>{PASSWORD}</password>{children}</request>").encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/Halvern/app/", data=body,
                                     headers={"Content-Type": "application/xml; charset=utf-8"}, method="POST")
    started = time.monotonic()
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.read().decode(), time.monotonic() - started


with tempfile.TemporaryDirectory() as scratch:
    cards = os.path.join(scratch, "cards")
    subprocess.run([GENERATOR, cards, str(BATCH + 1), str(FIRST_SEED)], check=True, capture_output=True, timeout=120)
    card = lambda seed: os.path.join(cards, f"card-{seed:04d}")
    session = ServiceSession(SERVER, CLI, scratch, serving=())  # the cards are read for real
    check("keyring", session.keyring.returncode == 0, session.keyring.stderr)
    cli, port = session.cli, session.port

    try:
        code, out, err = cli("login", "--user", MAIL, given=PASSWORD + "\n")
        check("login", code == 0, out + err)

        # One card through quillory-cli: synchronised until the service has read it.
        code, out, err = cli("import", card(FIRST_SEED) + ".jpg")
        check("import", code == 0, err)
        with open(card(FIRST_SEED) + ".json") as truth_file:
            truth = json.load(truth_file)["fields"]
        fields = synchronised(cli, 1)[0].get("local_digitizedAttributes", {})
        for field in ("3", "7", "10", "13"):
            check(f"field {field} read off the card", fields.get(field) == truth[field], (fields, truth))

        # A 12-megapixel photo of two cards on a desk (one of them square): two cards, each read by
        # the service; one card's numbers as printed.
        photos = os.path.join(scratch, "photos")
        subprocess.run([sys.executable, PHOTO_GENERATOR, "--seed", "13", "--count", "1", "--kinds", "desk",
                        "--out", photos], check=True, capture_output=True, timeout=120)
        code, out, err = cli("import", os.path.join(photos, "p-13-0.jpg"))
        check("photo imported as two cards", code == 0 and "2 cards from" in out, out + err)
        with open(os.path.join(photos, "p-13-0.json")) as truth_file:
            printed = [card["fields"] for card in json.load(truth_file)["cards"]]
        read = [c.get("local_digitizedAttributes", {}) for c in synchronised(cli, 3)[1:]]
        check("both cards of the photo read", len(read) == 2, read)
        numbers = ("10", "11", "12")
        check("a card's numbers read",
              any(all(f.get(k) == p[k] for k in numbers if k in p) and any(k in p for k in numbers)
                  for f in read for p in printed), (read, printed))

        # Twenty cards at once: every upload answered before its card is read, and the file list
        # answered within 200 ms while the service reads them.
        uploads = []
        for n, seed in enumerate(range(FIRST_SEED + 1, FIRST_SEED + 1 + BATCH)):
            with open(card(seed) + ".jpg", "rb") as image:
                encoded = base64.b64encode(image.read()).decode()
            body, seconds = post(port, "Upload", f"<fileID>0A1B2C3D-0000-4000-8000-{n:012d}</fileID>"
                                                 f"<binaryData>{encoded}</binaryData>")
            check(f"upload {n}", 'result="0"' in body, body)
            uploads.append(seconds)
        slowest, reading_seen, committed = 0.0, False, 0
        deadline = time.monotonic() + 300
        while committed < BATCH and time.monotonic() < deadline:
            body, seconds = post(port, "GetFileList")
            committed = len(re.findall(r"<fileID>0A1B2C3D-[^<]*</fileID><status>committed</status>", body))
            if committed < BATCH:
                reading_seen = True
                slowest = max(slowest, seconds)
            time.sleep(0.05)
        check("uploads answered before the reading", max(uploads) < 1.0, uploads)
        check("file lists asked while cards were read", reading_seen)
        check("file list answered within 200 ms while reading", slowest < 0.2, f"{slowest * 1000:.0f} ms")
        check("all twenty read", committed == BATCH, committed)
    finally:
        session.close()

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
