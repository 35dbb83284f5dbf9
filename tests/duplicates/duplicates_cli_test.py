#!/usr/bin/env python3
"""quillory-cli duplicates and merge on a card list made by the independent duplicate generator (a
fixed seed): the groups found are right by pairs, finding them changes nothing, a merge leaves one
card per person in the list and the export, and its undo gives back the list as it was; no image
file goes at any point.

usage: duplicates_cli_test.py QUILLORY_CLI"""
import csv
import json
import os
import pathlib
import plistlib
import subprocess
import sys
import tempfile

BENCH = pathlib.Path(__file__).resolve().parents[2] / 'bench'
sys.path.insert(0, str(BENCH))
from duplicate_store import same_person_pairs, write_store  # noqa: E402

SEED, PEOPLE = 7, 1500


def main(cli):
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config')

        def run(*arguments):
            result = subprocess.run([cli, *arguments], env=environment, capture_output=True, text=True)
            assert result.returncode == 0, (arguments, result.stdout, result.stderr)
            return result.stdout

        generated = pathlib.Path(home) / 'cards.json'
        subprocess.run([sys.executable, str(BENCH / 'duplicate_generator.py'), '--seed', str(SEED), '--people',
                        str(PEOPLE), '--out', str(generated)], check=True, stderr=subprocess.DEVNULL)
        data = json.loads(generated.read_text(encoding='utf-8'))
        folder = pathlib.Path(home) / 'data/TARVO/Quillory'
        write_store(data['cards'], folder)
        store = folder / 'records.plist'
        before = store.read_bytes()
        images = sorted(path.name for path in folder.glob('*.jpeg'))

        def images_kept(step):
            assert sorted(path.name for path in folder.glob('*.jpeg')) == images, f'an image went at {step}'

        groups = json.loads(run('duplicates', '--json'))
        assert store.read_bytes() == before, 'finding duplicates changed the card list'
        truth, found = same_person_pairs(data['persons']), same_person_pairs(groups)
        precision, recall = len(found & truth) / len(found), len(found & truth) / len(truth)
        print(f'{len(data["cards"])} cards: precision {precision:.4f}, recall {recall:.4f}')
        assert precision >= 0.99 and recall >= 0.95

        group = max(groups, key=len)
        run('merge', *group)
        images_kept('the merge')
        listed = {line.split('\t')[0] for line in run('list').splitlines()}
        assert group[0] in listed and not listed & set(group[1:]), 'the merged cards are still listed'
        run('merge', '--undo')
        images_kept('the undo')
        assert plistlib.loads(store.read_bytes()) == plistlib.loads(before), 'the undo did not restore the list'
        print(f'merged and restored a group of {len(group)} cards')

        # Exported after the merge, the person is one row.
        run('merge', *group)
        export = pathlib.Path(home) / 'cards.csv'
        run('export', '--format', 'csv', '--encoding', 'UTF-8', '--output', str(export))
        with open(export, encoding='utf-8-sig', newline='') as rows:
            assert sum(1 for _ in csv.reader(rows)) == len(data['cards']) - len(group) + 1


if __name__ == '__main__':
    main(sys.argv[1])
