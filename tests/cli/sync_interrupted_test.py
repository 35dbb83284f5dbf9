#!/usr/bin/env python3
"""Synchronisations killed at random moments lose and double nothing: quillory-cli sync is killed
(SIGKILL) during its uploads or its downloads, twenty times, each time with a fresh batch of cards;
then two ordinary synchronisations (no --full) must leave every card there once, with its fields.

Usage: sync_interrupted_test.py SERVER CLI [TRIALS] [CARDS]   (inside dbus-run-session)
Prints what each trial left after each synchronisation, then 'N passed, N failed'.
"""
import json
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from service_session import ServiceSession, fields_for  # noqa: E402

SERVER, CLI = sys.argv[1], sys.argv[2]
TRIALS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
CARDS = int(sys.argv[4]) if len(sys.argv) > 4 else 12
results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    results["passed" if condition else "failed"] += 1
    if not condition:
        print(f"FAILED: {name} {detail}")


def listed(session):
    return json.loads(session.cli("list", "--json")[1])


def with_fields(cards, numbers):
    """How many of the batch's cards carry their own fields."""
    return sum(1 for card in cards if card["local_digitizedAttributes"].get("1", "").rsplit(" ", 1)[-1] in numbers
               and card["local_digitizedAttributes"] == fields_for(int(card["local_digitizedAttributes"]["1"]
                                                                       .rsplit(" ", 1)[-1])))


def kill_during(session, arguments, seconds):
    """Runs the command and kills it after this long; gives whether it was still running then."""
    command = session.start_cli(*arguments)
    time.sleep(seconds)
    running = command.poll() is None
    command.kill()
    command.wait()
    return running


def new_batch(session, first, count):
    """Imports count new cards numbered from first; gives their numbers as texts."""
    session.cli("import", *[session.card(n, (200 + n % 50, 180 + n // 50 % 70, 240 - n % 37))
                            for n in range(first, first + count)])
    return {str(n) for n in range(first, first + count)}


with tempfile.TemporaryDirectory() as scratch:
    session = ServiceSession(SERVER, CLI, scratch)
    chance = random.Random(int(os.environ.get("QUILLORY_TEST_SEED", time.time_ns())))
    try:
        check("login", session.cli("login", "--user", session.MAIL, given=session.PASSWORD + "\n")[0] == 0)
        session.cli("config", "AutoUploadToPellux", "true")
        # How long an undisturbed synchronisation of a batch takes, with its uploads and without.
        durations = {}
        number = 1
        for during in ("uploads", "downloads"):
            new_batch(session, number, CARDS)
            number += CARDS
            if during == "downloads":
                session.cli("service", "upload")
            started = time.monotonic()
            session.cli("sync")
            durations[during] = time.monotonic() - started
        print("an undisturbed synchronisation takes " +
              ", ".join(f"{seconds:.2f} s with its {during}" for during, seconds in durations.items()))
        landed = 0
        for trial in range(TRIALS):
            numbers = new_batch(session, number, CARDS)
            number += CARDS
            during = "uploads" if trial % 2 == 0 else "downloads"
            if during == "downloads":
                session.cli("service", "upload")  # the kill then falls among the list and downloads
            landed += kill_during(session, ["sync"], chance.uniform(0.02, durations[during]))
            figures = []
            for _ in range(2):
                session.cli("sync")
                figures.append(with_fields(listed(session), numbers))
            cards = listed(session)
            names = [card["local_filename"] for card in cards]
            ids = [card["fileID"] for card in cards]
            print(f"trial {trial + 1:2} ({during}): with fields after one sync {figures[0]}/{CARDS}, "
                  f"after two {figures[1]}/{CARDS}; {len(cards)} cards in all")
            check(f"trial {trial + 1}: every card once", len(set(names)) == len(names) == number - 1
                  and len(set(ids)) == len(ids), names)
            check(f"trial {trial + 1}: every card with its fields", figures[1] == CARDS, figures)
        print(f"{landed} of {TRIALS} kills fell while the synchronisation ran")
    finally:
        session.close()

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
