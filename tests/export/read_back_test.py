#!/usr/bin/env python3
"""Reads the expected export files back with readers that share nothing with Quillory: vCards with
Python's vobject, CSV with Python's csv module, ContactXML with xmllint against a schema written from
the export rules (and ElementTree). The exporter's output equals these files byte for byte (the
golden test), so this checks what Quillory writes.

Usage: read_back_test.py GOLDEN_FOLDER
Prints 'N passed, N failed' and exits non-zero on a failure."""
import csv
import io
import json
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import vobject

GOLDEN = pathlib.Path(sys.argv[1])
HERE = pathlib.Path(__file__).resolve().parent
CODECS = {"UTF-8": "utf-8", "Shift_JIS": "shift_jis", "CP932": "cp932"}
cards = [card for card in json.loads((GOLDEN / "cards.json").read_text(encoding="utf-8")) if card["fields"]]
results = {"passed": 0, "failed": 0}


def check(name, got, want):
    ok = got == want
    results["passed" if ok else "failed"] += 1
    if not ok:
        print(f"FAILED: {name}: got {got!r}, want {want!r}")


def held(text, codec):
    """The text as the encoding can hold it: what it cannot, written as "?"."""
    return text.encode(codec, errors="replace").decode(codec)


def check_vcards(file_name, codec):
    text = (GOLDEN / "vcard" / f"{file_name}.vcf").read_bytes().decode("latin-1")
    read = list(vobject.readComponents(text, allowQP=True))
    check(f"{file_name}: cards", len(read), len(cards))
    for card, vcard in zip(cards, read):
        fields = {int(k): held(v, codec) for k, v in card["fields"].items()}
        name = f"{file_name}: {card['case']}"
        value = lambda key: vcard.contents[key][0].value if key in vcard.contents else None
        full = fields.get(1) or fields.get(2)
        if full:
            parts = full.replace("\u3000", " ").split(" ", 1)
            if full.isascii():  # a Latin name, written given name first
                parts = full.rsplit(" ", 1)[::-1]
            check(name + " N", (value("n").family, value("n").given), (parts[0], parts[1] if len(parts) > 1 else ""))
        check(name + " SOUND", value("sound"), fields.get(2) or None)
        company = fields.get(3) or fields.get(4)
        if company or fields.get(5):
            # vobject leaves out an empty last component.
            check(name + " ORG", value("org"), [company or ""] + ([fields[5]] if fields.get(5) else []))
        check(name + " TITLE", value("title"), fields.get(6) or None)
        check(name + " NOTE", value("note"), fields.get(15) or None)
        check(name + " URL", value("url"), fields.get(14) or None)
        check(name + " EMAIL", value("email"), fields.get(13) or None)
        phones = [line.value for line in vcard.contents.get("tel", [])]
        check(name + " TEL", phones, [fields[t] for t in (10, 11, 12) if fields.get(t)])
        if any(fields.get(t) for t in (7, 8, 9)):
            address = value("adr")
            check(name + " ADR", (address.extended, address.street, address.code),
                  (fields.get(9, ""), fields.get(8, ""), fields.get(7, "")))
        if card.get("exportWithImage"):
            check(name + " PHOTO", vcard.contents["photo"][0].value, (GOLDEN / card["image"]).read_bytes())


def check_csv(file_name, codec):
    text = (GOLDEN / "csv" / f"{file_name}.csv").read_bytes().decode(codec)
    rows = list(csv.reader(io.StringIO(text, newline="")))
    check(f"{file_name}: rows", len(rows), len(cards))
    columns = {1: 0, 2: 1, 3: 4, 4: 5, 5: 8, 6: 9, 10: 10, 11: 11, 13: 12, 14: 13, 7: 14, 8: 15, 9: 16, 12: 18, 15: 19}
    for card, row in zip(cards, rows):
        check(f"{file_name}: {card['case']}: columns", len(row), 20)
        for field, column in columns.items():
            check(f"{file_name}: {card['case']}: field {field}", row[column],
                  held(card["fields"].get(str(field), ""), codec))


def check_contactxml(file_name, codec):
    path = GOLDEN / "contactxml" / f"{file_name}.xml"
    schema = subprocess.run(["xmllint", "--noout", "--schema", str(HERE / "ContactXML.xsd"), str(path)],
                            capture_output=True, text=True)
    check(f"{file_name}.xml against the schema", schema.returncode, 0)
    if schema.returncode:
        print(schema.stderr)
    root = ElementTree.fromstring(path.read_bytes().decode(codec).split("?>", 1)[1].encode("utf-8"))
    namespace = "{http://www.xmlns.org/2002/ContactXML}"
    names = [item.findtext(f"{namespace}PersonName/{namespace}PersonNameItem/{namespace}FullName")
             for item in root.iter(f"{namespace}ContactXMLItem")]
    exported = [card for card in cards if any(card["fields"].get(str(t)) for t in range(1, 16))]
    check(f"{file_name}.xml names", names, [card["fields"].get("1") or (None if "2" not in card["fields"] else "")
                                            for card in exported])


for file_name, codec in CODECS.items():
    if file_name != "CP932":  # Python does not know the charset name windows-31j
        check_vcards(file_name, codec)
    check_csv(file_name, codec)
    check_contactxml(file_name, codec)
print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
