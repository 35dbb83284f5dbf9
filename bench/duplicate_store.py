"""A card list in Quillory's data folder made from the duplicate generator's cards: records.plist
with each card's fields as read by the service, and a stand-in image file per card."""
import datetime
import pathlib
import plistlib
import uuid

# Scanned, uploaded, digitized, downloaded, with digitized text.
DIGITIZED_FLAGS = 0x2000000 | 0x100 | 0x400 | 0x2000 | 0x10000000
# The smallest JPEG stream: the store keeps the file, nothing here decodes it.
STAND_IN_IMAGE = b'\xff\xd8\xff\xd9'


def record(card):
    fields = {key: value for key, value in card['fields'].items() if value}
    scanned = datetime.datetime.fromisoformat(card['scanned'].replace('Z', '+00:00')).replace(tzinfo=None)
    return {
        'fileID': str(uuid.uuid5(uuid.NAMESPACE_URL, card['card'])).upper(),
        'local_filename': card['card'],
        'local_filepath': card['card'] + '.jpeg',
        'local_digitizedAttributes': fields,
        'local_digitizedAttributesOriginal': fields,
        'local_digitizedAttributes_searchTag': ''.join(value + '\n' for value in fields.values()),
        'local_scannedTime': scanned,
        'local_recordVersion': 1,
        'local_statusFlag': DIGITIZED_FLAGS,
        'local_status': 'Downloaded',
        'local_statusIcon': 'Downloaded_icon.png',
        'local_editable': True,
        'local_imageRotation': 0,
        'status': 'committed',
        'statusCode': '0',
    }


def write_store(cards, folder, with_images=True):
    """Writes the card list into folder (the data folder, $XDG_DATA_HOME/TARVO/Quillory)."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / 'records.plist', 'wb') as out:
        plistlib.dump([record(card) for card in cards], out, fmt=plistlib.FMT_XML)
    if with_images:
        for card in cards:
            (folder / (card['card'] + '.jpeg')).write_bytes(STAND_IN_IMAGE)


def same_person_pairs(groups):
    """Every pair of cards within the groups, each as a sorted tuple."""
    pairs = set()
    for group in groups:
        for i, a in enumerate(group):
            for b in group[i + 1:]:
                pairs.add(tuple(sorted((a, b))))
    return pairs
