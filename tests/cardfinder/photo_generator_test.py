#!/usr/bin/env python3
"""The test photo generator's truth fits its images, every card in them carries print, and the finder scorer's
Jaccard index is right on hand cases.

Usage: photo_generator_test.py   (makes two small images of each kind in a temporary folder, and a few more in memory)
Prints each failure, then 'N passed, N failed'; exits non-zero on a failure.
"""
import json, os, subprocess, sys, tempfile
try:
    from PIL import Image, ImageDraw, ImageOps
except ImportError:  # an interpreter without Pillow (e.g. pyenv): retry with the system one
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench")
sys.path.insert(0, BENCH)
import numpy as np  # noqa: E402
from photo_generator import KINDS, make_photo  # noqa: E402
from score_finder import intersection, jaccard  # noqa: E402

results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    results["passed" if condition else "failed"] += 1
    if not condition:
        print(f"FAILED: {name} {detail}")


def ink_share(img, quad):
    """Share of the pixels well inside card outline quad whose grey is over 40 levels off the card's median grey,
    its paper: about 3 to 10 % for a printed card, next to none for a blank one."""
    q = np.asarray(quad, float)
    mask = Image.new("1", img.size)
    ImageDraw.Draw(mask).polygon([tuple(q.mean(0) + 0.94 * (p - q.mean(0))) for p in q], fill=1)
    grey = np.asarray(img.convert("L"), np.int16)[np.asarray(mask)]
    return float((np.abs(grey - np.median(grey)) > 40).mean()) if grey.size else 0.0


def check_printed(label, img, cards):
    for i, card in enumerate(cards):
        share = ink_share(img, card["corners"])
        check(f"{label} card {i} carries print", share > 0.01, f"{share:.4f} {card['layout']} {card['mm']}")


square = [[0, 0], [2, 0], [2, 2], [0, 2]]
check("identical quads", abs(jaccard(square, square) - 1) < 1e-9)
check("disjoint quads", jaccard(square, [[5, 5], [6, 5], [6, 6], [5, 6]]) == 0)
check("half-shifted square", abs(jaccard(square, [[1, 0], [3, 0], [3, 2], [1, 2]]) - 1 / 3) < 1e-9)
check("either winding", abs(jaccard(square[::-1], [[1, 0], [3, 0], [3, 2], [1, 2]]) - 1 / 3) < 1e-9)
check("turned square inside", abs(jaccard([[1, 0], [2, 1], [1, 2], [0, 1]], square) - 0.5) < 1e-9)

tagged = 0
with tempfile.TemporaryDirectory() as tmp:
    for kind in ["desk", "flatbed", "scan", "cropped", "empty"]:
        out = os.path.join(tmp, kind)
        run = subprocess.run([sys.executable, os.path.join(BENCH, "photo_generator.py"), "--seed", "2", "--count", "2",
                              "--out", out, "--megapixels", "2", "--kinds", kind], capture_output=True, text=True)
        check(f"generator runs for {kind}", run.returncode == 0, run.stderr[-2000:])
        names = sorted(f[:-5] for f in os.listdir(out) if f.endswith(".json")) if run.returncode == 0 else []
        check(f"two {kind} images", len(names) == 2, names)
        for name in names:
            with open(os.path.join(out, name + ".json"), encoding="utf-8") as fh:
                truth = json.load(fh)
            label = f"{kind} {name}"
            stored = Image.open(os.path.join(out, name + ".jpg"))
            shown = ImageOps.exif_transpose(stored)
            w, h = shown.size
            orientation = stored.getexif().get(0x0112, 1)
            check(f"{label} kind and orientation", (truth["kind"], truth["orientation"]) == (kind, orientation),
                  truth["orientation"])
            if orientation in (6, 8):  # stored turned a quarter, shown the way the truth was made
                tagged += 1
                check(f"{label} pixels stored turned", stored.size == (h, w), stored.size)
                made = make_photo(2, int(name.split("-")[-1]), [kind], 2)[0]
                diff = np.abs(np.asarray(shown, np.float32) - np.asarray(made, np.float32)).mean()
                check(f"{label} shown as made", made.size == shown.size and diff < 8, diff)  # JPEG's loss; a wrong turn differs by tens
            cards = truth["cards"]
            check(f"{label} cards", (kind == "empty") == (not cards), len(cards))
            for i, card in enumerate(cards):
                q = card["corners"]
                check(f"{label} card {i} inside",
                      len(q) == 4 and all(-0.5 <= x <= w + 0.5 and -0.5 <= y <= h + 0.5 for x, y in q), q)
                check(f"{label} card {i} has text", bool(card["fields"].get("1") and card["layout"]), card)
                for j in range(i):
                    check(f"{label} cards {j} and {i} apart", intersection(q, cards[j]["corners"]) <= 1e-6)
            check_printed(label, shown, cards)
            if kind == "cropped":
                corners = sorted(map(tuple, cards[0]["corners"]))
                check(f"{label} just the card", corners == [(0, 0), (0, h), (w, 0), (w, h)], corners)
            if kind in ("desk", "empty"):
                check(f"{label} 2 MP at 4:3", abs(w * h / 2e6 - 1) < 0.01 and abs(max(w, h) / min(w, h) - 4 / 3) < 0.01,
                      (w, h))
check("a desk photo with an EXIF turn (else pick another seed)", tagged > 0)

# more cards, small: every kind over a few seeds, and a cropped card turned a quarter that once came out blank
for seed in (3, 4, 5):
    for kind in ["desk", "flatbed", "scan", "cropped"]:
        img, truth, _ = make_photo(seed, 0, [kind], 0.5)
        check_printed(f"{kind} seed {seed}", img, truth["cards"])
img, truth, _ = make_photo(11, 24, list(KINDS), 0.5)
check_printed("cropped p-11-24", img, truth["cards"])

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
