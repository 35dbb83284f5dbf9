#!/usr/bin/env python3
"""Scores the local service's reader on a folder of cards with truth files (bench/card_generator_b.py writes
them; usage: score_cards.py SERVER-PROGRAM FOLDER): per field type, the share read
exactly after NFKC and trimming (as bench/ocr_bench does for its own cards)."""
import json, pathlib, subprocess, sys, unicodedata
NAMES = ['name', 'name reading', 'company', 'company reading', 'department', 'title', 'postal', 'address',
         'building', 'phone', 'fax', 'mobile', 'e-mail', 'web', 'memo']
server, folder = sys.argv[1], pathlib.Path(sys.argv[2])
images = sorted(folder.glob('*.jpg'))
out = subprocess.run([server, 'recognize', *map(str, images)], capture_output=True, text=True, check=True).stdout
read = {json.loads(line)['file']: json.loads(line) for line in out.splitlines() if line.startswith('{')}
norm = lambda s: unicodedata.normalize('NFKC', s).strip()
present = [0] * 16; exact = [0] * 16; by_layout = {}; times = []
for image in images:
    truth = json.loads(image.with_suffix('.json').read_text())
    got = read.get(image.name) or read.get(str(image)) or {}
    times.append(got.get('ms', 0))
    lay = by_layout.setdefault(truth.get('kind', truth.get('layout', '?')), [0, 0])
    for key, text in truth['fields'].items():
        ok = norm(got.get('fields', {}).get(key, '')) == norm(text)
        present[int(key)] += 1; exact[int(key)] += ok; lay[0] += 1; lay[1] += ok
for t in range(1, 16):
    if present[t]: print(f'{NAMES[t-1]:16} {present[t]:5} {exact[t]:5} {100*exact[t]/present[t]:6.1f}%')
print(f'{"all fields":16} {sum(present):5} {sum(exact):5} {100*sum(exact)/sum(present):6.1f}%')
for k, (p, e) in sorted(by_layout.items()): print(f'{k:16} {p:5} {e:5} {100*e/p:6.1f}%')
times.sort(); print(f'{len(images)} cards, median {times[len(times)//2]} ms per card')
