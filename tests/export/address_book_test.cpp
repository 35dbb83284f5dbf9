/*
 * Exports cards into a folder of .vcf files and checks both sides: the text of the files and what
 * the cards remember about them. An export only returns its changes; the fixture writes them into
 * the records, and the next export finds the contact and its entries by the identifiers kept
 * there. Many tests therefore export once, change the card, a preference or the file itself, and
 * export again. Folder, preferences and store belong to one test, so the numbers of files expected
 * are totals and not differences.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "base/Localization.h"
#include "export/AddressBookExporter.h"
#include "export/VdirAddressBook.h"
#include "prefs/PreferenceStore.h"
#include "records/ClassificationTags.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

using P = PelluxFileObject;

// Keys are the decimal text of the field type: {10, "03"} becomes "10" -> "03". If a type is given
// twice, the later text replaces the earlier one.
QVariantMap fields(std::initializer_list<std::pair<int, QString>> values) {
  QVariantMap map;
  for (const auto& [type, text] : values) map.insert(QString::number(type), text);
  return map;
}

// Cards exported into a vdir in a folder of the test's own, their results applied as the batch
// update applies them.
class AddressBookTest : public testing::Test {
 protected:
  // Messages are compared as English text in the last test, so the language must not depend on the
  // machine the tests run on.
  AddressBookTest() { Localization::useLanguages({QStringLiteral("en")}); }

  RecordRef card(const QVariantMap& fieldMap) { return makeRecord({{P::key_localDigitizedAttributes(), fieldMap}}); }
  // The book is opened anew for every call, so no book object carries its state from one export to
  // the next and edits made to the folder in between are met by a new one. The result of open() is
  // passed on unchecked, because the test of a book that cannot be opened needs the exporter to
  // meet that case itself.
  QVariantMap exportCards(const RecordList& cards, bool autoMode = false) {
    QString problem;
    const std::unique_ptr<VdirAddressBook> book = VdirAddressBook::open(folder, &problem);
    const QVariantMap result =
        AddressBookExporter::exportFilesToAddressbook(cards, autoMode, book.get(), {preferences, store});
    // This is what makes a second export an update: without it the cards would keep neither
    // identifiers nor flags. An entry without "updated" gives an empty map, so its card stays as
    // it was.
    for (const QVariant& entry : result.value(QStringLiteral("updatedRecords")).toList()) {
      const RecordRef source = entry.toMap().value(QStringLiteral("source")).value<RecordRef>();
      const QVariantMap updated = entry.toMap().value(QStringLiteral("updated")).toMap();
      for (auto change = updated.cbegin(); change != updated.cend(); ++change)
        source->setValue(change.key(), change.value());
    }
    return result;
  }
  // The person's file, as text with its folded lines joined.
  QString file(const RecordRef& record) const {
    // The name comes from the identifier in the record, so this finds the contact only after an
    // export's result has been applied. A file that cannot be opened reads as empty text and fails
    // the contains() checks.
    QFile vCard(folder + QLatin1Char('/') + record->string(P::key_localAddressBookUuid()) + QStringLiteral(".vcf"));
    vCard.open(QIODevice::ReadOnly);
    return QString::fromUtf8(vCard.readAll()).replace(QStringLiteral("\r\n "), QString());
  }
  int files() const { return int(QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files).size()); }
  // The key under which a card remembers the identifier of one entry of its contact: the contact's
  // own key, a dot and the field type, so key(10) ends in ".10".
  static QString key(int type) { return P::key_localAddressBookUuid() + QLatin1Char('.') + QString::number(type); }

  // Members are initialized in the order they are declared, and the three below are built from
  // root, so it has to stay first. A test may point folder elsewhere before it exports, since the
  // book is opened only then.
  QString root = TestEnvironment::freshFolder();
  QString folder = root + QStringLiteral("/contacts/quillory");
  PreferenceStore preferences{root + QStringLiteral("/Quillory.plist")};
  RecordStore store{root + QStringLiteral("/data")};
};

// The first export hands out identifiers for the contact and its entries, the second has to find
// both again. The card then has a new text for type 10 and no type 11, which covers an entry
// replaced and an entry removed in one run.
TEST_F(AddressBookTest, ExportingAgainUpdatesTheSameContactInPlace) {
  const RecordRef taro = card(fields({{1, "山田 太郎"}, {10, "03-1111-1111"}, {11, "03-2222-2222"}}));
  exportCards({taro});
  ASSERT_EQ(files(), 1);
  const QString uid = taro->string(P::key_localAddressBookUuid());
  // Kept before the second export so that the new number can be looked for behind the old
  // identifier: the entry must be the same one with another value, not a new one.
  const QString phoneId = taro->string(key(10));
  EXPECT_TRUE(taro->statusFlags() & StatusFlagExportedToAddressBook);
  EXPECT_TRUE(file(taro).contains(QStringLiteral("TEL;TYPE=WORK,VOICE;X-QUILLORY-ID=") + phoneId +
                                  QStringLiteral(":03-1111-1111")));
  EXPECT_TRUE(file(taro).contains(QStringLiteral("TEL;TYPE=WORK,FAX;X-QUILLORY-ID=")));
  EXPECT_TRUE(file(taro).contains(QStringLiteral("FN:山田 太郎\r\nN:山田;太郎;;;\r\n")));

  taro->setValue(P::key_localDigitizedAttributes(), fields({{1, "山田 太郎"}, {10, "03-9999-9999"}}));
  exportCards({taro});
  EXPECT_EQ(files(), 1);
  EXPECT_EQ(taro->string(P::key_localAddressBookUuid()), uid);
  EXPECT_TRUE(file(taro).contains(QStringLiteral("X-QUILLORY-ID=") + phoneId + QStringLiteral(":03-9999-9999")));
  EXPECT_EQ(file(taro).count(QStringLiteral("TEL")), 1) << "the work fax entry is gone, the phone replaced in place";
  // The identifier of the removed entry leaves the record together with the field.
  EXPECT_FALSE(taro->contains(key(11)));
}

// A sync tool that drops Quillory's own parameters, or gives the contact a UID of its own, leaves
// the file Quillory's: the card finds it by its file's name and its entries by their values, the
// parameters are written again, and neither a second file nor a second entry is made.
TEST_F(AddressBookTest, AFileThatLostQuillorysMarksIsStillTheCardsOwn) {
  const RecordRef taro = card(fields({{1, "山田 太郎"}, {10, "03-1111-2222"}, {13, "taro@example.jp"}}));
  exportCards({taro});
  const QString path = folder + QLatin1Char('/') + taro->string(P::key_localAddressBookUuid()) + QStringLiteral(".vcf");
  // The rounds build on each other: the second starts from the file the first one exported, with
  // the parameters written again, drops them once more and replaces the UID as well.
  for (const bool newUid : {false, true}) {
    SCOPED_TRACE(newUid ? "a UID of the server's" : "the parameters dropped");
    QString text = file(taro);
    // The match ends before the next ; or :, so the value and the other parameters stay.
    // TEL;TYPE=WORK,VOICE;X-QUILLORY-ID=abc:03-1111-2222 becomes TEL;TYPE=WORK,VOICE:03-1111-2222.
    text.remove(QRegularExpression(QStringLiteral(";X-QUILLORY-ID=[^;:]*")));
    if (newUid) text.replace(QRegularExpression(QStringLiteral("UID:[^\r\n]*")), QStringLiteral("UID:server-made-1"));
    QFile rewritten(path);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
    rewritten.write(text.toUtf8());
    rewritten.close();

    // An unchanged card would not cause its file to be written, and the parameters could not come
    // back. Field 6 therefore gets a text that differs from the one before in both rounds.
    QVariantMap changed = taro->value(P::key_localDigitizedAttributes()).toMap();
    changed.insert(QStringLiteral("6"), newUid ? QStringLiteral("部長") : QStringLiteral("課長"));
    taro->setValue(P::key_localDigitizedAttributes(), changed);
    exportCards({taro});
    EXPECT_EQ(files(), 1);
    // Read through the path taken before the loop and not through file(taro), which would follow
    // the card to another file if it had been given a new identifier.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QString now = QString::fromUtf8(kept.readAll()).replace(QStringLiteral("\r\n "), QString());
    EXPECT_EQ(now.count(QStringLiteral("TEL")), 1) << now.toStdString();
    EXPECT_EQ(now.count(QStringLiteral("EMAIL")), 1) << now.toStdString();
    // One for the phone and one for the e-mail; the title carries none.
    EXPECT_EQ(now.count(QStringLiteral("X-QUILLORY-ID")), 2) << now.toStdString();
    EXPECT_TRUE(now.contains(QStringLiteral("TITLE:") + changed.value(QStringLiteral("6")).toString()))
        << now.toStdString();
  }
}

// Three kinds of outside edits are told apart: a line the card has no field for stays, a changed
// or deleted line of the card's own fields is written again, and a deleted file leads to a new
// contact.
TEST_F(AddressBookTest, WhatOtherProgramsChangedSurvives) {
  const RecordRef taro = card(fields({{1, "山田 太郎"}, {10, "03-1111-1111"}, {15, "memo"}}));
  exportCards({taro});
  const QString path = folder + QLatin1Char('/') + taro->string(P::key_localAddressBookUuid()) + QStringLiteral(".vcf");
  QString edited = file(taro);
  // Changes a line that comes from the card and adds one that does not, in a single replacement.
  // It relies on the note being exactly this line.
  edited.replace(QStringLiteral("NOTE:memo\r\n"), QStringLiteral("NOTE:changed elsewhere\r\nBDAY:1980-01-02\r\n"));
  const qsizetype phone = edited.indexOf(QStringLiteral("TEL;"));
  // The search for the line end starts at the phone, so it cannot find the end of an earlier line.
  // The + 2 takes the CRLF along; otherwise an empty line would remain in the contact.
  edited.remove(phone, edited.indexOf(QStringLiteral("\r\n"), phone) + 2 - phone);  // the user deleted the phone
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(edited.toUtf8());
  out.close();
  // Read before the export, whose applied result overwrites it with the identifier of the entry
  // added again.
  const QString oldPhoneId = taro->string(key(10));

  exportCards({taro});
  const QString again = file(taro);
  EXPECT_TRUE(again.contains(QStringLiteral("BDAY:1980-01-02"))) << again.toStdString();
  EXPECT_TRUE(again.contains(QStringLiteral("NOTE:memo\r\n"))) << "the card's memo is written again";
  EXPECT_TRUE(again.contains(QStringLiteral(":03-1111-1111"))) << "the deleted phone entry is added again";
  EXPECT_NE(taro->string(key(10)), oldPhoneId);
  EXPECT_EQ(files(), 1);

  // A contact the user deleted: a new one, with a new identifier, put into the group.
  preferences.setValue(QStringLiteral("AddressBookGroupName"), QStringLiteral("Customers"));
  // Both the identifier and path still belong to the deleted contact here; after the export the
  // card leads to another file, so path must not be used for it.
  const QString oldUid = taro->string(P::key_localAddressBookUuid());
  QFile::remove(path);
  exportCards({taro});
  EXPECT_NE(taro->string(P::key_localAddressBookUuid()), oldUid);
  EXPECT_TRUE(file(taro).contains(QStringLiteral("CATEGORIES:Customers")));
}

// A file another program changes between Quillory's reading and saving it: its version is
// kept, with what Quillory changed taken from Quillory's.
TEST_F(AddressBookTest, AFileChangedWhileExportingIsMerged) {
  // Works on the book directly, since exportCards() opens, changes and saves in one go and leaves
  // no moment for another program to write in between.
  const RecordRef taro = card(fields({{1, "山田 太郎"}, {6, "部長"}, {15, "memo"}}));
  exportCards({taro});
  QString problem;
  const std::unique_ptr<VdirAddressBook> book = VdirAddressBook::open(folder, &problem);
  const PersonRef person = book->recordForUniqueId(taro->string(P::key_localAddressBookUuid()));
  ASSERT_TRUE(person);
  person->note = QStringLiteral("new memo");
  // The set of changed fields decides whose value wins in the merge. The note is in it, so the new
  // memo replaces the file's; the title is not, so the other program's title stays although the
  // person in memory still has the old one.
  person->changed.insert(Person::Note);
  book->addRecord(person);
  // Starts from the file as first exported, since the book has not been saved yet. It thus still
  // has the old note and differs from the book's version in the title and the birthday.
  QString elsewhere = file(taro);
  elsewhere.replace(QStringLiteral("TITLE:部長\r\n"), QStringLiteral("TITLE:社長\r\nBDAY:1980-01-02\r\n"));
  QFile out(folder + QLatin1Char('/') + person->uniqueId + QStringLiteral(".vcf"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(elsewhere.toUtf8());
  out.close();
  EXPECT_FALSE(book->save());
  const QString merged = file(taro);
  for (const char* line : {"TITLE:社長\r\n", "BDAY:1980-01-02\r\n", "NOTE:new memo\r\n"})
    EXPECT_TRUE(merged.contains(QString::fromUtf8(line))) << line << "\n" << merged.toStdString();
}

// What another program wrote in the lines Quillory owns stays while Quillory does not change them;
// a contact whose card did not change is not written again.
TEST_F(AddressBookTest, OtherProgramsLinesAndFilesAreLeftAlone) {
  // The first half changes only the file and expects no write at all; the second changes the memo
  // and expects the other lines to come through that write untouched, apart from the identifier
  // added to the phone.
  const RecordRef taro = card(fields({{1, "山田 太郎"}, {15, "memo"}}));
  exportCards({taro});
  const QString path = folder + QLatin1Char('/') + taro->string(P::key_localAddressBookUuid()) + QStringLiteral(".vcf");
  QString edited = file(taro);
  // The family and given names still agree with the card. The parameter and the fourth part of the
  // name are additions, which must not count as a difference to be put right.
  edited.replace(QStringLiteral("N:山田;太郎;;;\r\n"), QStringLiteral("N;LANGUAGE=ja:山田;太郎;;様;\r\n"));
  edited.replace(QStringLiteral("END:VCARD"),
                 QStringLiteral("item1.TEL;TYPE=HOME:03-0000-0000\r\nitem1.X-ABLabel:Home\r\n"
                                "PHOTO;VALUE=uri:https://example.jp/taro.png\r\nEND:VCARD"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(edited.toUtf8());
  out.close();
  // A save that puts a new file in the place of the old one gives the path another inode, so an
  // equal number shows that no such replacement happened.
  const qint64 inode = TestEnvironment::inodeOf(path);
  exportCards({taro});
  EXPECT_EQ(TestEnvironment::inodeOf(path), inode) << "nothing changed: the file is not written";

  taro->setValue(P::key_localDigitizedAttributes(), fields({{1, "山田 太郎"}, {15, "new memo"}}));
  exportCards({taro});
  const QString again = file(taro);
  // The phone's line is checked in two pieces because the identifier between them is not known
  // beforehand. The group prefix item1 must survive, as it ties the label to the phone.
  for (const char* line :
       {"N;LANGUAGE=ja:山田;太郎;;様;\r\n", "\r\nitem1.TEL;TYPE=HOME;X-QUILLORY-ID=", ":03-0000-0000\r\n",
        "item1.X-ABLabel:Home\r\n", "PHOTO;VALUE=uri:https://example.jp/taro.png\r\n", "NOTE:new memo\r\n"})
    EXPECT_TRUE(again.contains(QString::fromUtf8(line))) << line << "\n" << again.toStdString();
}

// The card whose file is no contact gets an error and keeps its identifier, while the card whose
// identifier leads to a link gets a new contact. Both go through one export, so the error of the
// first must not stop the second.
TEST_F(AddressBookTest, FilesThatAreNotContacts) {
  const RecordRef taro = card(fields({{1, "山田 太郎"}}));
  exportCards({taro});
  const QString uid = taro->string(P::key_localAddressBookUuid());
  // The card's file turned into something else: the card is not given a second contact.
  QFile junk(folder + QLatin1Char('/') + uid + QStringLiteral(".vcf"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
  junk.write("\x89PNG not a contact");
  junk.close();
  // A link in the folder is never followed.
  QFile outside(root + QStringLiteral("/outside.vcf"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:OTHER\r\nFN:x\r\nEND:VCARD\r\n");
  outside.close();
  // The link has the name that belongs to the identifier OTHER, which the second card is given
  // below. A book that followed links would take the outside file for that card's contact and
  // write to it.
  ASSERT_TRUE(QFile::link(outside.fileName(), folder + QStringLiteral("/OTHER.vcf")));
  const RecordRef other = card(fields({{1, "Other One"}}));
  other->setValue(P::key_localAddressBookUuid(), QStringLiteral("OTHER"));
  const QVariantMap result = exportCards({taro, other});
  EXPECT_EQ(taro->string(P::key_localAddressBookUuid()), uid);
  const QVariantList entries = result.value(QStringLiteral("updatedRecords")).toList();
  // The entries stand in the order of the cards, so entries[0] is the one for the junk file.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].toMap().value(QStringLiteral("error")).value<PelluxError>().code(),
            kPelluxError_Code_AddressBook);
  EXPECT_NE(other->string(P::key_localAddressBookUuid()), QStringLiteral("OTHER"));
  outside.open(QIODevice::ReadOnly);
  EXPECT_TRUE(outside.readAll().contains("FN:x")) << "the file behind the link is untouched";
  // A contact with neither name nor company is listed by its e-mail.
  const RecordRef mailOnly = card(fields({{13, "who@example.jp"}}));
  exportCards({mailOnly});
  EXPECT_TRUE(file(mailOnly).contains(QStringLiteral("FN:who@example.jp\r\n")));
}

TEST_F(AddressBookTest, NamesCompaniesAddressesAndGroups) {
  // The tag is stored in the preferences, and a card refers to it by its uuid alone; the name
  // Tokyo has to be looked up there for the CATEGORIES line.
  QVariantMap tokyo = ClassificationTags::newTag();
  tokyo.insert(QStringLiteral("name"), QStringLiteral("Tokyo"));
  ClassificationTags::storeTags(preferences, {tokyo});
  // A row gives the card's fields, the group name, whether tags count for the group, whether the
  // card carries the tag, and pieces the file must contain. With group and tag the two names are
  // joined by a space into one category; with one of them, that one stands alone. In the address
  // row the comma is escaped, because a bare comma would separate two values.
  const struct {
    const char* name;
    QVariantMap fields;
    const char* group;
    bool withTag;
    bool tagged;
    QStringList lines;
  } cases[] = {
      {"U+3000 in the name", fields({{1, "佐藤\u3000花子"}}), "", false, false, {"N:佐藤;花子;;;"}},
      {"a name without white space", fields({{1, "鈴木一郎"}}), "", false, false, {"N:鈴木一郎;;;;"}},
      {"an empty company with a reading",
       fields({{1, "A B"}, {3, ""}, {4, "ガンマ"}}),
       "",
       false,
       false,
       {"ORG:ガンマ"}},
      {"a postal code only", fields({{7, "100-0001"}}), "", false, false, {"ADR;TYPE=WORK;X-QUILLORY-ID="}},
      {"building and address",
       fields({{8, "Chiyoda 1-1"}, {9, "Bldg 3F"}}),
       "",
       false,
       false,
       {":;;Bldg 3F\\, Chiyoda 1-1;;;;"}},
      {"the group and the tag", fields({{1, "A B"}}), "Customers", true, true, {"CATEGORIES:Customers Tokyo"}},
      {"only the tag", fields({{1, "A B"}}), "", true, true, {"CATEGORIES:Tokyo"}},
      {"the group, untagged", fields({{1, "A B"}}), "Customers", true, false, {"CATEGORIES:Customers"}},
  };
  // The rows share one folder and one set of preferences. Both preferences are therefore set for
  // every row, even to an empty group, and the file is found by the card's own identifier, so
  // earlier contacts do not get in the way.
  for (const auto& [name, cardFields, group, withTag, tagged, lines] : cases) {
    preferences.setValue(QStringLiteral("AddressBookGroupName"), QLatin1String(group));
    preferences.setValue(QStringLiteral("AddressBookGroupNameWithClassificationTag"), withTag);
    const RecordRef record = card(cardFields);
    if (tagged) record->setValue(P::key_localClassificationTag(), tokyo.value(QStringLiteral("uuid")));
    exportCards({record});
    for (const QString& line : lines)
      EXPECT_TRUE(file(record).contains(line)) << name << "\n" << file(record).toStdString();
  }
  // The table could only check how this line begins, since an identifier comes before the value.
  // Here the value itself is checked: five semicolons put the postal code into the sixth of the
  // seven parts of an address.
  const RecordRef postal = card(fields({{7, "100-0001"}}));
  exportCards({postal});
  EXPECT_TRUE(file(postal).contains(QStringLiteral(":;;;;;100-0001;\r\n"))) << file(postal).toStdString();
}

// A classified card is passed over without an entry in the result, not even an error, so two cards
// give one entry. The preference set at the end lifts this rule, and the same card is then
// exported in the same mode.
TEST_F(AddressBookTest, AutomaticModeLeavesClassifiedCardsAlone) {
  const RecordRef tagged = card(fields({{1, "A B"}}));
  // This tag is not stored in the preferences; that the card has a value here is enough to leave
  // it out.
  tagged->setValue(P::key_localClassificationTag(), QStringLiteral("some-tag"));
  const RecordRef plain = card(fields({{1, "C D"}}));
  const QVariantMap result = exportCards({tagged, plain}, true);
  EXPECT_EQ(result.value(QStringLiteral("updatedRecords")).toList().size(), 1);
  EXPECT_FALSE(tagged->statusFlags() & StatusFlagExportedToAddressBook);
  EXPECT_FALSE(tagged->contains(P::key_localAddressBookUuid()));
  EXPECT_TRUE(plain->statusFlags() & StatusFlagExportedToAddressBook);
  EXPECT_EQ(files(), 1);
  preferences.setValue(QStringLiteral("exportToAdressbookEvenIfHasClassificationTag"), true);
  exportCards({tagged}, true);
  EXPECT_TRUE(tagged->statusFlags() & StatusFlagExportedToAddressBook);
}

// The failure concerns the whole export, so the error stands at the top of the result beside the
// original records, not in an entry of one card, and the card is left unmarked.
TEST_F(AddressBookTest, ABookThatCannotBeOpened) {
  QFile blocker(root + QStringLiteral("/blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  folder = blocker.fileName() + QStringLiteral("/contacts");  // below a file: cannot be made
  const RecordRef record = card(fields({{1, "A B"}}));
  const QVariantMap result = exportCards({record});
  const PelluxError error = result.value(QStringLiteral("error")).value<PelluxError>();
  EXPECT_EQ(error.code(), kPelluxError_Code_AddressBook);
  EXPECT_EQ(error.message(), QStringLiteral("ABAddressBook sharedAddressBook failed."));
  EXPECT_TRUE(result.contains(QStringLiteral("originalRecords")));
  EXPECT_FALSE(record->statusFlags() & StatusFlagExportedToAddressBook);
}

}  // namespace
