/*
 * Builds lists of finished cards in memory, so that benchmarks can load, save and extend a card
 * list of any size. Texts and times depend only on a card's index, so two lists of the same length
 * agree in them. Each card goes through PelluxFileObject's own keys and helpers, and its status is
 * updated last, once the fields, times and flags are in place.
 */
#pragma once

#include <QDateTime>

#include "records/PelluxFileObject.h"

// Card lists for the benchmarks.
namespace BenchRecords {

// Ordered by field type: entry 0 is type 1, entry 14 is type 15. make() reads exactly fifteen
// entries, so a shorter list would be read past its end.
inline const char* const kFieldTexts[] = {
    "山田 太郎",
    "やまだ たろう",
    "株式会社タルボ商事",
    "かぶしきがいしゃたるぼしょうじ",
    "営業本部 第二営業部",
    "課長",
    "150-0002",
    "東京都渋谷区渋谷二丁目21番1号",
    "渋谷ヒカリエ 34F",
    "03-1234-5678",
    "03-1234-5679",
    "090-1234-5678",
    "taro.yamada@example.co.jp",
    "https://www.example.co.jp/",
    "展示会にて名刺交換",
};

// A list of realistic digitized cards, all fifteen fields filled.
inline RecordList make(int count) {
  RecordList records;
  records.reserve(count);
  // A fixed time in UTC keeps the cards independent of the clock and time zone of the machine.
  const QDateTime base(QDate(2026, 4, 1), QTime(9, 30, 15), Qt::UTC);
  for (int i = 0; i < count; ++i) {
    using P = PelluxFileObject;
    RecordRef record = P::pelluxFileObject();
    QVariantMap fields;
    QString searchTag;
    for (int type = 1; type <= 15; ++type) {
      // The index makes the texts differ between cards: the postal code of card 7 becomes
      // 150-00027.
      const QString text = QString::fromUtf8(kFieldTexts[type - 1]) + QString::number(i);
      fields.insert(QString::number(type), text);
      searchTag += text + u'\n';
    }
    // Cards are one minute apart: card 90 is scanned at 11:00:15.
    const QDateTime when = base.addSecs(i * 60);
    // Card 0 gets the image name 20260401-093015-000.jpeg.
    P::setImagePath(when.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".jpeg"), *record);
    record->setValue(P::key_fileID(), P::newFileID());
    record->setValue(P::key_accountID(), QStringLiteral("A0000042"));
    record->setValue(P::key_localDigitizedAttributes(), fields);
    record->setValue(P::key_localDigitizedAttributesOriginal(), fields);
    record->setValue(P::key_localDigitizedAttributesSearchTag(), searchTag);
    record->setValue(P::key_localScannedTime(), when);
    record->setValue(P::key_localUploadTime(), when.addSecs(5));
    record->setValue(P::key_lastUpdateTime(), when.addSecs(300));
    record->setValue(P::key_fileStatus(), QStringLiteral("committed"));
    record->setValue(P::key_fileStatusCode(), QStringLiteral("0"));
    record->setValue(P::key_localImageRotation(), 0);
    record->setValue(P::key_localClassificationTag(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    record->setValue(P::key_exportProperties(),
                     QVariantMap{{QStringLiteral("ExportWithImage"), false},
                                 {QStringLiteral("AddressBookGroupName"), QStringLiteral("名刺")}});
    record->setStatusFlags(StatusFlagScanned | StatusFlagUploaded | StatusFlagDigitized | StatusFlagDownloaded |
                           StatusFlagHasDigitizedText);
    P::updateRecordStatus(*record);
    records.append(record);
  }
  return records;
}

}  // namespace BenchRecords
