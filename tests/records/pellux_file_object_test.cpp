/*
 * Checks the rules a card record keeps about itself: the status name and editability that follow
 * from its flags, its identifiers, its image path and the upgrade of older records. The flags are
 * the source, and updateRecordStatus copies what follows from them into the record's own fields,
 * so it has to run again after a change to them or to the status code. Image paths are stored as
 * bare file names and resolved against the data folder of the RecordStore.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "RecordFixtures.h"
#include "base/Localization.h"
#include "records/PelluxFileObject.h"

namespace {

using P = PelluxFileObject;

// Several bits may be set at once, and the later stage decides. 0x4100 holds both 0x4000, which
// alone beside the scanned bit means Uploading, and 0x100, and reads as Uploaded. Adding 0x200 to
// 0x100 gives Digitizing, and 0x2000 outranks both 0x200 and 0x400. The bits in the last row name
// no stage, so it reads like 0. Records are locked from uploading to digitized and open again once
// downloaded.
TEST(PelluxFileObjectTest, StatusNameAndEditableRule) {
  struct Case {
    quint32 flags;
    const char* name;
    bool editable;
  } cases[] = {
      {0x2000000, "Scanned", true},
      {0x1000000, "Created", true},
      {0x2004000, "Uploading", false},
      {0x4100, "Uploaded", false},
      {0x100, "Uploaded", false},
      {0x300, "Digitizing", false},
      {0x500, "Digitized", false},
      {0x2600, "Downloaded", true},
      {0x2500, "Downloaded", true},
      {0x900, "Rejected", true},
      {0x1100, "Deleted", true},
      {0, "Created", true},
      {0x20000 | 0x8000 | 0x10000000, "Created", true},
  };
  // Status names are translated, so the language is fixed before they are compared with English
  // text.
  Localization::useLanguages({QStringLiteral("en")});
  for (const Case& c : cases) {
    EXPECT_EQ(P::statusName(c.flags), QLatin1String(c.name)) << std::hex << c.flags;
    EXPECT_EQ(P::isEditable(c.flags), c.editable) << std::hex << c.flags;
    // The helper also runs updateRecordStatus, so the copies stored in the record are checked
    // against the same row as the static functions.
    RecordRef record = recordWithFlags(c.flags);
    EXPECT_EQ(record->string(P::key_localStatus()), QLatin1String(c.name));
    EXPECT_EQ(record->string(P::key_localStatusIcon()), QLatin1String(c.name) + QStringLiteral("_icon.png"));
    EXPECT_EQ(record->value(P::key_localEditable()).toBool(), c.editable);
  }
}

TEST(PelluxFileObjectTest, AStatusCodeWithoutItsOwnTextFallsBackToTheStatusText) {
  Localization::useLanguages({QStringLiteral("en")});
  RecordRef record = recordWithFlags(StatusFlagRejected);
  record->setValue(P::key_fileStatusCode(), QStringLiteral("4711"));
  // The helper worked out the status before the code was set, so it has to be done again for the
  // code to count.
  P::updateRecordStatus(*record);
  EXPECT_EQ(record->string(P::key_localStatus()), QStringLiteral("Rejected"));
}

TEST(PelluxFileObjectTest, ARecordKnownOnlyToTheService) {
  const RecordRef record = P::recordWithFileID(QStringLiteral("F-1"), QStringLiteral("A-9"));
  // This is 0x1000000, the Created bit of the first test, together with 0x100 for Uploaded. The
  // second decides the name and locks the record.
  EXPECT_EQ(record->statusFlags(), 0x1000100u);
  EXPECT_EQ(P::statusName(record->statusFlags()), QStringLiteral("Uploaded"));
  EXPECT_FALSE(record->value(P::key_localEditable()).toBool());
  EXPECT_EQ(record->string(P::key_fileID()), QStringLiteral("F-1"));
  EXPECT_EQ(record->string(P::key_accountID()), QStringLiteral("A-9"));
  // The attributes are present as an empty map; a missing key would give an invalid QVariant,
  // which is not equal to it.
  EXPECT_EQ(record->value(P::key_localDigitizedAttributes()), QVariantMap());
  EXPECT_EQ(record->value(P::key_localRecordVersion()).toInt(), 1);
}

TEST(PelluxFileObjectTest, NewFileIdentifiersAreUpperCaseUuids) {
  const QString id = P::newFileID();
  // 32 hexadecimal digits and 4 hyphens, without the braces that QUuid adds by default.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  EXPECT_NE(id, P::newFileID());
}

TEST(PelluxFileObjectTest, ImagePathsMapIntoTheDataFolder) {
  StoreFixture fixture;
  struct Case {
    QString stored;
    QString expected;
  } cases[] = {
      {QStringLiteral("20120401-093015-123.jpeg"), fixture.folder + QStringLiteral("/20120401-093015-123.jpeg")},
      {QStringLiteral("/Users/old/Library/Quillory/20120401-093015-123.jpeg"),
       fixture.folder + QStringLiteral("/20120401-093015-123.jpeg")},
      {fixture.folder + QStringLiteral("/x.jpeg"), fixture.folder + QStringLiteral("/x.jpeg")},
  };
  for (const Case& c : cases) {
    Record record({{P::key_localFilepath(), c.stored}});
    // Only the last part of the stored path counts, so a path from another computer's folder still
    // leads to this store's own.
    EXPECT_EQ(fixture.store.imagePathWithRecord(record), c.expected);
  }
  EXPECT_FALSE(fixture.store.imagePathWithRecord(Record()).has_value());

  Record record;
  // The folder is dropped from the stored path, and the file name field loses the extension as
  // well.
  P::setImagePath(QStringLiteral("/a/b/20120401-093015-123.jpeg"), record);
  EXPECT_EQ(record.string(P::key_localFilepath()), QStringLiteral("20120401-093015-123.jpeg"));
  EXPECT_EQ(record.string(P::key_localFilename()), QStringLiteral("20120401-093015-123"));
}

TEST(PelluxFileObjectTest, MigrationOfOlderRecords) {
  // Without a version, a search tag with text adds the digitized-text flag and an empty one does
  // not. Version 2 is set back to 1 without touching the flags, and version 1 is left alone.
  struct Case {
    QVariant version;
    QString searchTag;
    bool changed;
    quint32 flags;
  } cases[] = {
      {QVariant(), QStringLiteral("山田\n"), true, StatusFlagScanned | StatusFlagHasDigitizedText},
      {QVariant(), QString(), true, StatusFlagScanned},
      {qlonglong(2), QStringLiteral("山田\n"), true, StatusFlagScanned},
      {qlonglong(1), QStringLiteral("山田\n"), false, StatusFlagScanned},
  };
  for (const Case& c : cases) {
    Record record({{P::key_localStatusFlag(), qlonglong(StatusFlagScanned)},
                   {P::key_localDigitizedAttributesSearchTag(), c.searchTag}});
    // An invalid version stands for a record that has no such key.
    if (c.version.isValid()) record.setValue(P::key_localRecordVersion(), c.version);
    EXPECT_EQ(P::checkAndUpdateRecordVersion(record), c.changed);
    EXPECT_EQ(record.statusFlags(), c.flags);
    EXPECT_EQ(record.value(P::key_localRecordVersion()).toInt(), 1);
    // The status fields are filled in only when the record was upgraded.
    EXPECT_EQ(record.contains(P::key_localStatus()), c.changed);
    // The version is now 1, so a second run finds nothing to do.
    EXPECT_FALSE(P::checkAndUpdateRecordVersion(record));
  }
}

}  // namespace
