#!/usr/bin/env python3
"""Duplicate detection measured on a card list made by the independent duplicate generator, with a
fresh seed each run: precision and recall by pairs of cards (and recall by kind of pair), the pairs
of hard negatives wrongly joined, and the time of `quillory-cli duplicates` on the whole list beside
`quillory-cli list` on the same list (the loading both share).

usage: duplicates_bench.py QUILLORY_CLI [--seed N] [--cards 20000]"""
import argparse
import json
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from duplicate_store import same_person_pairs, write_store  # noqa: E402


def generate(seed, people):
    with tempfile.NamedTemporaryFile(suffix='.json') as out:
        subprocess.run([sys.executable, str(HERE / 'duplicate_generator.py'), '--seed', str(seed), '--people',
                        str(people), '--out', out.name], check=True, stderr=subprocess.DEVNULL)
        return json.load(open(out.name, encoding='utf-8'))


def timed(command, environment):
    start = time.perf_counter()
    result = subprocess.run(command, env=environment, capture_output=True, text=True, check=True)
    return time.perf_counter() - start, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('cli')
    parser.add_argument('--seed', type=int, default=random.randrange(1, 1 << 30))
    parser.add_argument('--cards', type=int, default=20000)
    arguments = parser.parse_args()

    data = generate(arguments.seed, arguments.cards)
    cards = data['cards'][:arguments.cards]
    kept = {card['card'] for card in cards}
    truth = same_person_pairs([[c for c in group if c in kept] for group in data['persons']])
    kinds = {pair: kind for pair, kind in ((tuple(sorted(key.split('|'))), kind) for key, kind in data['kinds'].items())}

    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config')
        write_store(cards, home + '/data/TARVO/Quillory', with_images=False)
        list_time = min(timed([arguments.cli, 'list'], environment)[0] for _ in range(3))
        runs = [timed([arguments.cli, 'duplicates', '--json'], environment) for _ in range(3)]
        duplicates_time = min(seconds for seconds, _ in runs)
        found = same_person_pairs(json.loads(runs[0][1]))

    right = found & truth
    precision = len(right) / len(found) if found else 1.0
    recall = len(right) / len(truth) if truth else 1.0
    print(f'duplicates on {len(cards)} cards, seed {arguments.seed}: precision {precision:.4f} '
          f'({len(found) - len(right)} wrong pairs of {len(found)}), recall {recall:.4f} '
          f'({len(truth) - len(right)} missed of {len(truth)})')
    by_kind = {}
    for pair in truth:
        kind = kinds.get(pair, 'other')
        hits, total = by_kind.get(kind, (0, 0))
        by_kind[kind] = (hits + (pair in found), total + 1)
    print('  recall by kind: ' + ', '.join(f'{kind} {hits / total:.3f} ({total})'
                                           for kind, (hits, total) in sorted(by_kind.items())))
    print(f'  time: duplicates {duplicates_time:.2f} s, list {list_time:.2f} s on the same cards '
          f'(ratio {duplicates_time / list_time:.2f}); detection alone about {duplicates_time - list_time:.2f} s')


if __name__ == '__main__':
    main()
