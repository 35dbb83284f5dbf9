#!/usr/bin/env python3
"""Cards through the local service with quillory-cli, on a fresh home: import two card images, upload
them, list what the service has committed, download the fields, delete them from the service.

Usage: service_end_to_end_test.py SERVER CLI   (run inside dbus-run-session: the password goes to a
keyring daemon of the test's own)
Prints 'N passed, N failed' and exits non-zero on a failure.
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from service_session import ServiceSession, fields_for  # noqa: E402

SERVER, CLI = sys.argv[1], sys.argv[2]
MAIL, PASSWORD = ServiceSession.MAIL, ServiceSession.PASSWORD
results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    results["passed" if condition else "failed"] += 1
    if not condition:
        print(f"FAILED: {name} {detail}")


with tempfile.TemporaryDirectory() as scratch:
    session = ServiceSession(SERVER, CLI, scratch)
    check("keyring", session.keyring.returncode == 0, session.keyring.stderr)
    cards = [session.card(n, colour) for n, colour in ((1, (240, 236, 220)), (2, (220, 236, 240)),
                                                       (3, (236, 240, 220)), (4, (240, 220, 236)),
                                                       (5, (230, 230, 240)))]
    cli = session.cli

    try:
        cli("config", "AutoUploadToPellux", "false")
        code, out, err = cli("login", "--user", MAIL, given=PASSWORD + "\n")
        check("login", code == 0, out + err)
        code, out, err = cli("service", "upload")
        check("nothing waits before the import", code == 0 and "No card is waiting" in out, out + err)
        code, out, err = cli("import", *cards[:2])
        check("import", code == 0, err)
        names = [line.split("\t")[0] for line in cli("list")[1].splitlines()]
        check("two cards", len(names) == 2, names)

        cli("config", "AutoUploadToPellux", "true")
        code, out, err = cli("service", "upload", *names)
        check("upload", code == 0 and out.count("\tUploaded") == 2 and "Upload Completed." in out, out + err)
        code, out, err = cli("service", "list", "--filter", "committed")
        check("list committed", code == 0 and out.count("\tDigitized") == 2, out + err)
        code, out, err = cli("service", "download")
        check("download", code == 0 and out.count("\tDownloaded") == 2, out + err)

        listed = json.loads(cli("list", "--json")[1])
        for n, card in enumerate(sorted(listed, key=lambda c: c["local_digitizedAttributes"].get("3", "")), 1):
            check(f"card {n} fields", card["local_digitizedAttributes"] == fields_for(n), card)
            check(f"card {n} downloaded", card["local_status"] == "Downloaded", card["local_status"])

        code, out, err = cli("service", "delete", *names)
        check("delete", code == 0 and "Delete Completed." in out, out + err)
        flags = [card["local_statusFlag"] for card in json.loads(cli("list", "--json")[1])]
        check("marked deleted", all(flag & 0x1000 for flag in flags), flags)
        code, out, err = cli("service", "delete", names[0])
        check("deleted twice is refused", code == 1 and "Already deleted." in out, out + err)
        code, out, err = cli("service", "report", names[0], "--wrong", "1,13")
        check("report", code == 0 and "\t" in out, out + err)
        check("unknown card", cli("service", "delete", "no-such-card")[0] == 1)
        check("usage", cli("service", "report", names[0], "--wrong", "0")[0] == 2)

        # Three more cards through synchronisations: uploaded, listed, downloaded, deleted.
        cli("import", *cards[2:])
        code, out, err = cli("sync")
        check("sync", code == 0 and "Uploading 3 cards ..." in out and "Synchronizing Completed." in out, out + err)
        code, out, err = cli("sync")
        check("second sync", code == 0 and "Uploading" not in out, out + err)
        synced = [card for card in json.loads(cli("list", "--json")[1]) if card["local_filename"] not in names]
        check("three synchronised", len(synced) == 3, synced)
        for card in synced:
            n = int(card["local_digitizedAttributes"].get("1", "field 1 of card 0")[-1])
            check(f"card {n} synchronised", card["local_digitizedAttributes"] == fields_for(n)
                  and card["local_statusFlag"] & 0x3000 == 0x3000, card)
    finally:
        session.close()

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
