#!/usr/bin/env python3
"""Measures the card finder on fresh synthetic photos: how well it finds the cards, how well the straightened cards
read, and how long a 12-megapixel desk photo takes next to Pillow decoding it.

usage: card_finder_bench.py QUILLORY_CLI SERVER [--count N] [--seed N]
Generates N images (default 40) at 12 megapixels with photo_generator.py's kind mix in a temporary folder, seeded
from the clock unless --seed is given (the seed is printed so that a run can be repeated), and scores them with
score_finder.py, reading the straightened cards with SERVER recognize. The finder's time per desk photo is that of
score_finder's find-cards run over just the desk photos; the reference is Pillow's full decode of the same photos,
measured in the same run, so that the ratio holds across machines. The goal is 1 s per desk photo.
"""
import argparse, os, signal, subprocess, sys, tempfile, time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import Image
from score_finder import load_truths, print_fields, print_rows, print_worst, read_fields, score


def decode_seconds(images):
    """Seconds Pillow takes to decode every pixel of images, one after another."""
    start = time.monotonic()
    for path in images:
        with Image.open(path) as im:
            im.load()
    return time.monotonic() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('cli')
    ap.add_argument('server')
    ap.add_argument('--count', type=int, default=40)
    ap.add_argument('--seed', type=int, default=int(time.time()))
    a = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # so that a killed run still removes its folder
    print(f'seed {a.seed} (repeat with --seed {a.seed} --count {a.count})', flush=True)
    with tempfile.TemporaryDirectory(prefix='card-finder-bench-') as tmp:
        photos = os.path.join(tmp, 'photos')
        start = time.monotonic()
        gen = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'photo_generator.py'),
                              '--seed', str(a.seed), '--count', str(a.count), '--out', photos],
                             stdout=subprocess.PIPE, text=True, check=True)
        print(f'{gen.stdout.strip()} in {time.monotonic() - start:.0f} s', flush=True)
        truths = load_truths(photos)
        desk = [im for im, t in truths.items() if t['kind'] == 'desk']
        decode = decode_seconds(desk)
        rows, cards = score(a.cli, truths, os.path.join(tmp, 'cards'))
        print_rows(rows)
        print_worst(cards)
        print_fields(*read_fields(a.server, cards))
        if desk:
            f, d = next(r.seconds for r in rows if r.kind == 'desk') / len(desk), decode / len(desk)
            print(f'12 MP desk photo ({len(desk)}): finder {f:.2f} s, Pillow decode {d:.3f} s, ratio {f / d:.1f}; '
                  f'goal 1 s = ratio {1 / d:.1f}')
        else:
            print('no desk photos to time')


if __name__ == '__main__':
    main()
