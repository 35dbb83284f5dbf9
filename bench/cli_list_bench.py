#!/usr/bin/env python3
"""`quillory-cli list` on a card list of realistic digitized cards (every field filled), beside Python's
plistlib loading the same file and printing the same lines, each run as a program of its own in the same
run: the time and the peak resident memory of each, as ratios.

usage: cli_list_bench.py QUILLORY_CLI [--cards 20000] [--runs 3]"""
import argparse
import datetime
import os
import pathlib
import plistlib
import subprocess
import sys
import tempfile
import time
import uuid

# As the record store benchmark's cards: fifteen fields, the number of the card added to each.
FIELD_TEXTS = [
    '山田 太郎', 'やまだ たろう', '株式会社タルボ商事', 'かぶしきがいしゃたるぼしょうじ', '営業本部 第二営業部', '課長',
    '150-0002', '東京都渋谷区渋谷二丁目21番1号', '渋谷ヒカリエ 34F', '03-1234-5678', '03-1234-5679', '090-1234-5678',
    'taro.yamada@example.co.jp', 'https://www.example.co.jp/', '展示会にて名刺交換',
]
# Scanned, uploaded, digitized, downloaded, with digitized text.
DIGITIZED_FLAGS = 0x2000000 | 0x100 | 0x400 | 0x2000 | 0x10000000
# The smallest JPEG stream, each card's image: quillory-cli list decodes none, but looks through the folder.
STAND_IN_IMAGE = b'\xff\xd8\xff\xd9'

# What the reference does: load the file with plistlib and print each card's line as quillory-cli list
# prints it (image name, status, name, company; cards merged into another left out).
REFERENCE = r'''
import plistlib, sys
lines = []
for card in plistlib.load(open(sys.argv[1], 'rb')):
    if 'local_mergedInto' in card:
        continue
    fields = card.get('local_digitizedAttributes', {})
    parts = [card.get('local_filename', ''), card.get('local_status', '')]
    parts += [fields[key] for key in ('1', '3') if fields.get(key)]
    lines.append('\t'.join(parts))
sys.stdout.write(''.join(line + '\n' for line in lines))
'''


def card(i):
    fields = {str(kind): text + str(i) for kind, text in enumerate(FIELD_TEXTS, start=1)}
    when = datetime.datetime(2026, 4, 1, 9, 30, 15) + datetime.timedelta(minutes=i)
    name = when.strftime('%Y%m%d-%H%M%S-000')
    return {
        'local_recordVersion': 1,
        'local_filepath': name + '.jpeg',
        'local_filename': name,
        'fileID': str(uuid.uuid5(uuid.NAMESPACE_URL, name)).upper(),
        'aid': 'A0000042',
        'local_digitizedAttributes': fields,
        'local_digitizedAttributesOriginal': fields,
        'local_digitizedAttributes_searchTag': ''.join(value + '\n' for value in fields.values()),
        'local_scannedTime': when,
        'local_uploadTime': when + datetime.timedelta(seconds=5),
        'lastModified': when + datetime.timedelta(seconds=300),
        'status': 'committed',
        'statusCode': '0',
        'local_imageRotation': 0,
        'local_classificationTag': '6F9619FF-8B86-D011-B42D-00C04FC964FF',
        'exportProperties': {'ExportWithImage': False, 'AddressBookGroupName': '名刺'},
        'local_statusFlag': DIGITIZED_FLAGS,
        'local_status': 'Downloaded',
        'local_statusIcon': 'Downloaded_icon.png',
        'local_editable': True,
    }


def write_store(folder, count):
    """The card list, each card with its image, in the data folder."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True)
    cards = [card(i) for i in range(count)]
    with open(folder / 'records.plist', 'wb') as out:
        plistlib.dump(cards, out, fmt=plistlib.FMT_XML)
    for each in cards:
        (folder / each['local_filepath']).write_bytes(STAND_IN_IMAGE)


def run(command, environment):
    """Runs the command to its end: its seconds, its peak resident memory in bytes and its output."""
    with tempfile.TemporaryFile() as output:
        start = time.perf_counter()
        process = subprocess.Popen(command, env=environment, stdout=output, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            sys.exit(f'{command[0]} failed with {process.returncode}')
        output.seek(0)
        return seconds, usage.ru_maxrss * 1024, output.read().decode('utf-8')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('cli')
    parser.add_argument('--cards', type=int, default=20000)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--write-store', help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.write_store:
        return write_store(arguments.write_store, arguments.cards)

    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config',
                           LANG='C.UTF-8', LC_ALL='C.UTF-8')
        folder = pathlib.Path(home, 'data/TARVO/Quillory')
        # Written by a program of its own: a child's peak memory counts the memory of the process
        # it was started from, which must stay small.
        subprocess.run([sys.executable, __file__, arguments.cli, '--cards', str(arguments.cards), '--write-store',
                        str(folder)], check=True)
        path = folder / 'records.plist'
        # Taken in turns, so that both meet the machine in the same state.
        ours, theirs = [], []
        for _ in range(arguments.runs):
            ours.append(run([arguments.cli, 'list'], environment))
            theirs.append(run([sys.executable, '-c', REFERENCE, str(path)], environment))
        size = path.stat().st_size

    time_ours, time_theirs = min(r[0] for r in ours), min(r[0] for r in theirs)
    memory_ours, memory_theirs = min(r[1] for r in ours), min(r[1] for r in theirs)
    print(f'quillory-cli list on {arguments.cards} cards, file {size / 1e6:.1f} MB, best of {arguments.runs} runs each')
    print(f'  time      {time_ours:7.2f} s    plistlib {time_theirs:7.2f} s    '
          f'ratio {time_ours / time_theirs:.2f} (goal < 1.00)')
    print(f'  peak RSS  {memory_ours / 1e6:7.1f} MB   plistlib {memory_theirs / 1e6:7.1f} MB   '
          f'ratio {memory_ours / memory_theirs:.2f} (goal <= 1.00)')
    same = ours[0][2] == theirs[0][2]
    print(f'  lines printed: {"the same" if same else "DIFFERENT"} ({ours[0][2].count(chr(10))} lines)')


if __name__ == '__main__':
    main()
