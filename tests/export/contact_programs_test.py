#!/usr/bin/env python3
"""Cards exported into the address book with quillory-cli, then read by the programs a Linux user
has for contacts: khard lists them and shows one with its phonetic name, and vdirsyncer syncs the
collection to a Radicale CardDAV server (started here on a free loopback port), where they arrive.

Usage: contact_programs_test.py CLI
Prints 'N passed, N failed' and exits non-zero on a failure."""
import os
import pathlib
import plistlib
import socket
import subprocess
import sys
import tempfile
import time
import http.client

CLI = sys.argv[1]
results = {"passed": 0, "failed": 0}
CARDS = [
    {"1": "山田 太郎", "2": "ヤマダ タロウ", "3": "株式会社タルボ", "5": "営業部", "10": "03-1234-5678",
     "12": "090-1111-2222", "13": "yamada@talvo.example.jp"},
    {"1": "Jane Smith", "3": "Gamma Inc.", "10": "+1 555 0100", "13": "jane@gamma.example.com"},
]


def check(name, condition, detail=""):
    results["passed" if condition else "failed"] += 1
    if not condition:
        print(f"FAILED: {name}\n{detail}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


with tempfile.TemporaryDirectory() as scratch:
    home = pathlib.Path(scratch, "home")
    environment = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                       XDG_DATA_HOME=str(home / "data"), XDG_RUNTIME_DIR=scratch)
    environment.pop("TS860_SIMULATOR", None)
    cards_folder = home / "data/TARVO/Quillory"
    cards_folder.mkdir(parents=True)
    records = [{"fileID": f"0A1B2C3D-0000-4000-8000-00000000000{n}", "local_filename": f"card-{n}",
                "local_filepath": f"card-{n}.jpeg", "local_recordVersion": 1, "local_statusFlag": 0x10000000,
                "local_digitizedAttributes": fields} for n, fields in enumerate(CARDS)]
    with open(cards_folder / "records.plist", "wb") as out:
        plistlib.dump(records, out, fmt=plistlib.FMT_XML)

    exported = subprocess.run([CLI, "export", "--address-book"], env=environment, capture_output=True, text=True,
                              timeout=60)
    check("quillory-cli export --address-book", exported.returncode == 0, exported.stdout + exported.stderr)
    vdir = home / "data/contacts/quillory"
    check("one file per card in the default folder", len(list(vdir.glob("*.vcf"))) == 2, str(list(vdir.iterdir())))

    # khard, with a configuration of its own.
    khard_conf = pathlib.Path(scratch, "khard.conf")
    # X-PHONETIC-LAST-NAME is one of khard's "private objects", shown once the configuration names it.
    khard_conf.write_text(f"[addressbooks]\n[[quillory]]\npath = {vdir}\n\n[general]\neditor = /bin/true\n"
                          "merge_editor = /bin/true\ndefault_action = list\n\n[vcard]\npreferred_version = 3.0\n"
                          "private_objects = Phonetic-Last-Name,\n")
    khard = lambda *arguments: subprocess.run(["khard", "-c", str(khard_conf), *arguments], env=environment,
                                              capture_output=True, text=True, timeout=60)
    listed = khard("list")
    # The names as khard puts them (given name first), a phone and the e-mail of each.
    for text in ("太郎 山田", "Smith Jane", "090-1111-2222", "+1 555 0100", "yamada@talvo.example.jp",
                 "jane@gamma.example.com"):
        check(f"khard list shows {text}", text in listed.stdout, listed.stdout + listed.stderr)
    shown = khard("show", "山田")
    for text in ("Name: 山田 太郎", "株式会社タルボ", "営業部", "03-1234-5678", "090-1111-2222", "Categories: Quillory",
                 "Phonetic-Last-Name: ヤマダ タロウ"):
        check(f"khard show gives {text}", text in shown.stdout, shown.stdout + shown.stderr)

    # Radicale on a free port, and vdirsyncer syncing the collection to it.
    port = free_port()
    storage = pathlib.Path(scratch, "radicale")
    server = subprocess.Popen(["radicale", "--server-hosts", f"127.0.0.1:{port}", "--auth-type", "none",
                               "--storage-filesystem-folder", str(storage)],
                              env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("MKCOL", "/taro/contacts/",
                           body='<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav">'
                                '<set><prop><resourcetype><collection/><CR:addressbook/></resourcetype></prop></set>'
                                '</mkcol>',
                           headers={"Authorization": "Basic dGFybzpwdw==", "Content-Type": "application/xml"})
        made = connection.getresponse()
        check("the server's address book made", made.status == 201, f"{made.status} {made.read()}")
        sync_conf = pathlib.Path(scratch, "vdirsyncer.conf")
        sync_conf.write_text(f'[general]\nstatus_path = "{scratch}/status/"\n\n'
                             '[pair contacts]\na = "local"\nb = "remote"\ncollections = null\n\n'
                             f'[storage local]\ntype = "filesystem"\npath = "{vdir}"\nfileext = ".vcf"\n\n'
                             f'[storage remote]\ntype = "carddav"\nurl = "http://127.0.0.1:{port}/taro/contacts/"\n'
                             'username = "taro"\npassword = "pw"\n')
        vdirsyncer = lambda *arguments: subprocess.run(["vdirsyncer", "-c", str(sync_conf), *arguments],
                                                       env=environment, capture_output=True, text=True, timeout=120)
        discovered = vdirsyncer("discover")
        check("vdirsyncer discover", discovered.returncode == 0, discovered.stdout + discovered.stderr)
        synced = vdirsyncer("sync")
        check("vdirsyncer sync", synced.returncode == 0, synced.stdout + synced.stderr)
        on_server = list(storage.glob("collection-root/taro/contacts/*.vcf"))
        check("both contacts are on the server", len(on_server) == 2, str(on_server))
        names = "".join(path.read_text(encoding="utf-8") for path in on_server)
        check("with their names", "山田" in names and "Jane" in names, names)
    finally:
        server.terminate()
        server.wait(timeout=30)

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
