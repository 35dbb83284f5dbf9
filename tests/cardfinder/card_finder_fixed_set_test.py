#!/usr/bin/env python3
"""The card finder on a fixed set: photo_generator.py seed 7, ten 4-megapixel images of every kind (4 desk,
2 flatbed, 2 scan, 1 cropped, 1 empty; 15 cards), scored with bench/score_finder.py.

usage: card_finder_fixed_set_test.py QUILLORY_CLI
Asserts no false card, no picture left unanswered, at most one missed card, and the mean Jaccard index and the
share of cards with their corners in reading order at or above the floors below. Prints a summary line and each
failure; exits 1 on a failure.
"""
import os, subprocess, sys, tempfile
BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'bench')
sys.path.insert(0, BENCH)
from score_finder import load_truths, overall, score  # noqa: E402

SEED, COUNT, MEGAPIXELS = 7, 10, 4
MIN_JACCARD = 0.97  # the finder gave 0.991 on this set
MIN_ORDER = 0.5  # the finder gave 60 % (9 of 15)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as tmp:
        photos = os.path.join(tmp, 'photos')
        subprocess.run([sys.executable, os.path.join(BENCH, 'photo_generator.py'), '--seed', str(SEED),
                        '--count', str(COUNT), '--megapixels', str(MEGAPIXELS), '--out', photos],
                       stdout=subprocess.DEVNULL, check=True)
        a = overall(score(sys.argv[1], load_truths(photos), os.path.join(tmp, 'cards'))[0])
    mean, order = a.jaccard / max(1, a.cards), a.ordered / max(1, a.matched)
    print(f'{a.images} images, {a.cards} cards: mean J {mean:.3f}, missed {a.missed}, false {a.false}, '
          f'corner order {100 * order:.0f}%, errors {a.errors}, finder {a.seconds:.1f} s')
    failures = [text for text, ok in [(f'{a.false} false cards', a.false == 0),
                                      (f'{a.errors} pictures without an answer', a.errors == 0),
                                      (f'{a.missed} missed cards, at most 1 allowed', a.missed <= 1),
                                      (f'mean J {mean:.3f} below {MIN_JACCARD}', mean >= MIN_JACCARD),
                                      (f'corner order {order:.2f} below {MIN_ORDER}', order >= MIN_ORDER)] if not ok]
    for text in failures:
        print('FAILED:', text)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
