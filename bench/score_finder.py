#!/usr/bin/env python3
"""Scores the card finder on a folder of images with truth files (bench/photo_generator.py writes them).

usage: score_finder.py QUILLORY_CLI FOLDER [--server SERVER_PROGRAM]
Runs QUILLORY_CLI find-cards --json once per kind of image. A found quadrilateral matches a true card when their
Jaccard index (intersection over union) is above 0.5, one to one, best pairs first. Prints by kind: the mean
Jaccard index over all true cards (a missed card counts 0), missed and false cards, the share of matches whose
corners come in the card's reading order, and seconds per image (max s: the longest wait for one answer, the
first including the program's start); then the five worst cards. With --server it also reads the straightened
images of the matched cards with SERVER_PROGRAM recognize and prints the share of true fields read exactly
(NFKC, trimmed), over all true cards and by field: a missed card's fields count as not read.
card_finder_bench.py and tests/cardfinder/card_finder_fixed_set_test.py import score() and the rest from here.
"""
import argparse, collections, json, pathlib, subprocess, tempfile, time, unicodedata

NAMES = ['name', 'name reading', 'company', 'company reading', 'department', 'title', 'postal', 'address',
         'building', 'phone', 'fax', 'mobile', 'e-mail', 'web', 'memo']


def signed_area(p):
    p = list(p)
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(p, p[1:] + p[:1])) / 2


def positive(p):
    """The polygon as tuples, turned so that its shoelace area is positive."""
    p = [(float(x), float(y)) for x, y in p]
    return p if signed_area(p) >= 0 else p[::-1]


def clip(subject, clipper):
    """Sutherland-Hodgman: the part of polygon subject inside the convex polygon clipper (both positive)."""
    for a, b in zip(clipper, clipper[1:] + clipper[:1]):
        side = lambda p: (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
        points, subject = subject, []
        for p, q in zip(points, points[1:] + points[:1]):
            sp, sq = side(p), side(q)
            if sp >= 0:
                subject.append(p)
            if (sp >= 0) != (sq >= 0):  # the edge p-q crosses the clipper's edge a-b
                t = sp / (sp - sq)
                subject.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
    return subject


def intersection(a, b):
    """Area shared by polygon a and convex polygon b."""
    return signed_area(clip(positive(a), positive(b)))


def jaccard(a, b):
    """Intersection over union of polygon a and convex polygon b."""
    shared = intersection(a, b)
    union = abs(signed_area(a)) + abs(signed_area(b)) - shared
    return shared / union if union > 0 else 0.0


def is_quad(q):
    return isinstance(q, list) and len(q) == 4 and all(isinstance(p, list) and len(p) == 2 for p in q)


def match(true, found):
    """Greedy one-to-one matching, highest Jaccard first: {true index: (found index, Jaccard)}."""
    pairs = sorted(((jaccard(f, t) if is_quad(f) else 0.0, ti, fi)
                    for ti, t in enumerate(true) for fi, f in enumerate(found)), reverse=True)
    got, used = {}, set()
    for iou, ti, fi in pairs:
        if iou > 0.5 and ti not in got and fi not in used:
            got[ti] = (fi, iou)
            used.add(fi)
    return got


def in_reading_order(found, true):
    """Every found corner k lies nearest to true corner k."""
    d2 = lambda p, q: (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2
    return all(min(range(4), key=lambda j: d2(found[k], true[j])) == k for k in range(4))


def run_finder(cli, images, out):
    """Answers by file (as given and by name), seconds in all, longest wait for one answer, exit code."""
    start = last = time.monotonic()
    answers, longest = {}, 0.0
    proc = subprocess.Popen([cli, 'find-cards', '--json', '--out', out, *map(str, images)],
                            stdout=subprocess.PIPE, text=True)
    for line in proc.stdout:
        try:
            answer = json.loads(line)
        except ValueError:
            continue
        if isinstance(answer, dict) and 'file' in answer:
            now = time.monotonic()
            longest, last = max(longest, now - last), now
            answers[str(answer['file'])] = answers[pathlib.Path(str(answer['file'])).name] = answer
    proc.wait()
    return answers, time.monotonic() - start, longest, proc.returncode


Row = collections.namedtuple('Row', 'kind images cards jaccard missed false ordered matched errors seconds longest')


def load_truths(folder):
    """The truth of every JPEG in folder that has a truth file, by image path."""
    return {im: json.loads(im.with_suffix('.json').read_text(encoding='utf-8'))
            for im in sorted(pathlib.Path(folder).glob('*.jpg')) if im.with_suffix('.json').exists()}


def score(cli, truths, out):
    """Runs find-cards once per kind, its straightened cards going to out/KIND. Returns a Row per kind (jaccard:
    the sum over its true cards) and every true card as (file, index, Jaccard, fields, straightened image or None)."""
    rows, cards = [], []
    for kind in sorted({t['kind'] for t in truths.values()}):
        images = [im for im, t in truths.items() if t['kind'] == kind]
        folder = pathlib.Path(out, kind)
        folder.mkdir(parents=True)
        answers, seconds, longest, code = run_finder(cli, images, str(folder))
        if code:
            print(f'find-cards exited {code} on the {kind} images')
        n_true = missed = false = ordered = errors = 0
        total = 0.0
        for im in images:
            true = [c['corners'] for c in truths[im]['cards']]
            answer = answers.get(str(im)) or answers.get(im.name) or {'error': 'no answer'}
            errors += 'error' in answer
            found = [c for c in answer.get('cards') or [] if isinstance(c, dict)]
            got = match(true, [c.get('corners') for c in found])
            for ti, card in enumerate(truths[im]['cards']):
                fi, iou = got.get(ti, (None, 0.0))
                image = found[fi].get('image') if fi is not None else None
                cards.append((im.name, ti, iou, card['fields'], image))
                total += iou
                ordered += fi is not None and in_reading_order(found[fi]['corners'], true[ti])
            n_true += len(true)
            missed += len(true) - len(got)
            false += len(found) - len(got)
        rows.append(Row(kind, len(images), n_true, total, missed, false, ordered, n_true - missed, errors, seconds, longest))
    return rows, cards


def overall(rows):
    """The rows summed into one for all kinds; its longest wait is the longest of any."""
    return Row('all', *(sum(r[k] for r in rows) for k in range(1, 10)), max((r.longest for r in rows), default=0.0))


def print_rows(rows):
    print(f'{"kind":8} {"images":>6} {"cards":>6} {"mean J":>7} {"missed":>6} {"false":>6} {"order":>7} '
          f'{"errors":>6} {"s/image":>8} {"max s":>7}')
    for r in rows + [overall(rows)]:
        mean = f'{r.jaccard / r.cards:7.3f}' if r.cards else f'{"-":>7}'
        order = f'{100 * r.ordered / r.matched:6.1f}%' if r.matched else f'{"-":>7}'
        print(f'{r.kind:8} {r.images:6} {r.cards:6} {mean} {r.missed:6} {r.false:6} {order} {r.errors:6} '
              f'{r.seconds / max(1, r.images):8.2f} {r.longest:7.2f}')


def print_worst(cards):
    print('worst:', '; '.join(f'{f} card {i} J {j:.3f}' for f, i, j, _, _ in sorted(cards, key=lambda c: c[2])[:5]))


def read_fields(server, cards):
    """Reads the straightened cards with server recognize. Returns how many true cards print field 1..15 (index 1..15)
    and how many of those were read exactly (NFKC, trimmed); a missed card's fields count as not read."""
    crops = [c[4] for c in cards if c[4]]
    read = {}
    if crops:
        out = subprocess.run([server, 'recognize', *crops], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith('{'):
                r = json.loads(line)
                read[str(r.get('file'))] = r
                read.setdefault(pathlib.Path(str(r.get('file'))).name, r)
    norm = lambda s: unicodedata.normalize('NFKC', s).strip()
    present, exact = [0] * 16, [0] * 16
    for _, _, _, fields, image in cards:
        got = (read.get(image) or read.get(pathlib.Path(image).name) or {}).get('fields', {}) if image else {}
        for key, text in fields.items():
            if norm(text):
                present[int(key)] += 1
                exact[int(key)] += norm(got.get(key) or '') == norm(text)
    return present, exact


def print_fields(present, exact):
    """All fields on one line, then three fields a line: read exactly / printed, share."""
    share = lambda e, p: f'{e:4}/{p:<4}{100 * e / p:4.0f}%'
    if sum(present):
        print(f'fields read exactly: {share(sum(exact), sum(present))}')
    cells = [f'{NAMES[t - 1]:15}{share(exact[t], present[t])}' for t in range(1, 16) if present[t]]
    for k in range(0, len(cells), 3):
        print('  ' + '   '.join(cells[k:k + 3]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('cli')
    ap.add_argument('folder', type=pathlib.Path)
    ap.add_argument('--server')
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        rows, cards = score(a.cli, load_truths(a.folder), tmp)
        print_rows(rows)
        print_worst(cards)
        if a.server:
            print_fields(*read_fields(a.server, cards))


if __name__ == '__main__':
    main()
