#!/usr/bin/env python3
"""Writes the expected export files that are not written by hand, from cards.json and the
hand-written csv/UTF-8.csv and contactxml/UTF-8.xml (see README.md). It is a second, independent
writer of the export rules, using Python's codecs and Apple's Mac Japanese table; Quillory's own
exporter plays no part. Run it from this folder after changing cards.json or a hand-written file."""
import base64
import codecs
import json
import pathlib
import unicodedata

HERE = pathlib.Path(__file__).resolve().parent
MAC_TABLE = HERE.parents[2] / "src/export/data/JAPANESE.TXT"

# file name → (Python codec or "mac", name the file declares)
ENCODINGS = {
    "UTF-8": ("utf-8", "UTF-8"),
    "Shift_JIS": ("shift_jis", "Shift_JIS"),
    "CP932": ("cp932", "windows-31j"),
    "x-Mac-Japanese": ("mac", "x-mac-japanese"),
}


def mac_table():
    table = {}
    for line in MAC_TABLE.read_text(encoding="latin-1").splitlines():
        if line.startswith("0x"):
            code, unicode = line.split("\t")[:2]
            text = "".join(chr(int(part, 16)) for part in unicode.split("+"))
            value = int(code, 16)
            table[text] = bytes([value]) if value < 0x100 else bytes([value >> 8, value & 0xFF])
    return table


MAC = mac_table()


def hex_reference(error):
    return "".join(f"&#x{ord(c):X};" for c in error.object[error.start:error.end]), error.end


codecs.register_error("hexreference", hex_reference)


def encode(text, codec, xml=False):
    if codec != "mac":
        return text.encode(codec, errors="hexreference" if xml else "replace")
    out = bytearray()
    for character in text:
        if ord(character) < 0x20 or ord(character) == 0x7F:
            out += character.encode("ascii")
        elif character in MAC:
            out += MAC[character]
        else:
            out += f"&#x{ord(character):X};".encode() if xml else b"?"
    return bytes(out)


def quoted_printable(data):
    kept = len(data.rstrip(b" \t"))
    out, column = "=\r\n", 0
    for at, byte in enumerate(data):
        literal = (0x21 <= byte <= 0x7E and byte != 0x3D) or (at < kept and byte in (0x20, 0x09))
        if column > (75 if literal else 73):
            out, column = out + "=\r\n", 0
        out += chr(byte) if literal else f"={byte:02X}"
        column += 1 if literal else 3
    return out


def vcard_line(name, parameters, value, codec, charset):
    if not value:
        return ""
    parameters = list(parameters)
    if any(ord(c) > 0x7F for c in value):
        parameters.append(f"CHARSET={charset}")
    if any(ord(c) < 0x20 or ord(c) > 0x7E for c in value):
        parameters.append("ENCODING=QUOTED-PRINTABLE")
        value = quoted_printable(encode(value, codec))
    return name + "".join(";" + p for p in parameters) + ":" + value + "\r\n"


def vcard(card, codec, charset):
    f = card["fields"]
    get = lambda n: f.get(str(n), "")
    esc = lambda s: s.replace(";", "\\;")
    name = esc(get(1) or get(2))
    letters = [c for c in name if c.isalpha()]
    if letters and all("LATIN" in unicodedata.name(c, "") for c in letters):
        # Written given name first: the last word is the family name, the words between additional names.
        words = name.split()
        middle = [" ".join(words[1:-1])] if len(words) > 2 else []
        name = words[0] if len(words) == 1 else ";".join([words[-1], words[0]] + middle)
    else:
        for space in ("\u3000", " ", "\t"):
            name = name.replace(space, ";")
    company = get(3) or get(4)
    org = esc(company) + ";" + esc(get(5)) if company or get(5) else ""
    adr = f";{esc(get(9))};{esc(get(8))};;;{esc(get(7))};" if get(9) or get(8) or get(7) else ""
    lines = [("N", [], name), ("SOUND", ["X-IRMC-N"], get(2)), ("X-PHONETIC-LAST-NAME", [], get(2)),
             ("TEL", ["WORK"], get(10)), ("TEL", ["FAX", "WORK"], get(11)), ("TEL", ["CELL", "WORK"], get(12)),
             ("EMAIL", ["WORK"], get(13)), ("ADR", ["WORK"], adr), ("ORG", [], org),
             ("X-PELLUXCLIENT-COMPANY-NAME-KANA", [], get(4) if get(3) else ""), ("TITLE", [], get(6)),
             ("URL", [], get(14)), ("NOTE", [], get(15))]
    text = "BEGIN:VCARD\r\nVERSION:2.1\r\n" + "".join(vcard_line(n, p, v, codec, charset) for n, p, v in lines)
    if card.get("exportWithImage") and card.get("image"):
        encoded = base64.b64encode((HERE / card["image"]).read_bytes()).decode()
        text += "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
        text += "".join(" " + encoded[at:at + 64] + "\r\n" for at in range(0, len(encoded), 64)) + "\r\n"
    return text + "END:VCARD\r\n"


cards = json.loads((HERE / "cards.json").read_text(encoding="utf-8"))
for file_name, (codec, declared) in ENCODINGS.items():
    # vCard files in Mac Japanese are written in Shift_JIS, which keeps the backslash at 0x5C.
    vcard_codec = "shift_jis" if codec == "mac" else codec
    data = b"".join(encode(vcard(card, vcard_codec, declared.upper()), vcard_codec)
                    for card in cards if card["fields"])
    (HERE / "vcard" / f"{file_name}.vcf").write_bytes(data)
    if file_name == "UTF-8":
        continue
    csv_text = (HERE / "csv/UTF-8.csv").read_bytes().decode("utf-8")
    (HERE / "csv" / f"{file_name}.csv").write_bytes(encode(csv_text, codec))
    xml_text = (HERE / "contactxml/UTF-8.xml").read_bytes().decode("utf-8")
    xml_text = xml_text.replace('encoding="UTF-8"', f'encoding="{declared}"', 1)
    (HERE / "contactxml" / f"{file_name}.xml").write_bytes(encode(xml_text, codec, xml=True))
