/*
 * Keeps one map entry per uploaded card, with the image in a file of its own, and works out a
 * card's status from stored times and flags when asked. add() marks a readable card as pending,
 * recognized() clears the mark and stores the fields, and a rework through reupload() starts the
 * round again. Each change edits the map, writes the whole list with save() and puts the map back
 * if that fails. No lock is taken here, so callers on several threads must keep their calls apart.
 */
#include "FileStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "base/AtomicFile.h"
#include "base/PropertyList.h"
#include "protocol/PelluxProtocolConstants.h"

namespace {

// These names are the keys in files.plist; renaming one loses that value for the entries already
// stored.
const QString kAid = QStringLiteral("aid");
const QString kAccepted = QStringLiteral("acceptedTime");
const QString kRemoved = QStringLiteral("removedTime");
const QString kReadable = QStringLiteral("readable");
const QString kFields = QStringLiteral("fields");
const QString kReports = QStringLiteral("reports");
const QString kCreator = QStringLiteral("creator");
const QString kPending = QStringLiteral("pending");
const QString kRecognized = QStringLiteral("recognizedTime");
const QString kRotation = QStringLiteral("rotation");

// Property-list keys are text, so field 3 is stored under "3"; fields() turns it back into a
// number.
QVariantMap fieldMap(const QMap<int, QString>& fields) {
  QVariantMap map;
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) map.insert(QString::number(it.key()), it.value());
  return map;
}

}  // namespace

// No slash or dot passes this pattern. imagePath() builds a file name from an identifier without
// checking it, so an identifier from outside must be tested here first.
bool FileStore::isFileID(const QString& fileID) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
  return uuid.match(fileID).hasMatch();
}

std::optional<QString> FileStore::load() {
  // Made even when there is no list yet, because the first add() writes its image here.
  QDir().mkpath(folder_ + QStringLiteral("/images"));
  const QString path = folder_ + QStringLiteral("/files.plist");
  if (!QFile::exists(path)) return std::nullopt;
  QString error;
  const std::optional<QByteArray> bytes = readWholeFile(path, &error);
  if (!bytes) return error;
  const PropertyList::ReadResult read = PropertyList::read(*bytes);
  if (!read.ok()) return read.error;
  files_ = read.value.toMap();
  return std::nullopt;
}

std::optional<QString> FileStore::save() {
  const PropertyList::WriteResult document = PropertyList::write(files_);
  if (!document.ok()) return document.error;
  return writeFileAtomically(folder_ + QStringLiteral("/files.plist"), document.document);
}

// Upper case as in the map's keys, so both spellings of an identifier lead to the same entry and
// image.
QString FileStore::imagePath(const QString& fileID) const {
  return folder_ + QStringLiteral("/images/") + fileID.toUpper() + QStringLiteral(".jpeg");
}

std::optional<QString> FileStore::writeImage(const QString& fileID, const QByteArray& image) {
  return writeFileAtomically(imagePath(fileID), image);
}

QString FileStore::owner(const QString& fileID) const {
  return files_.value(fileID.toUpper()).toMap().value(kAid).toString();
}

// With a processing time of 10000 and a card accepted at 50000, ocring starts at 55000 and the
// card is done at 60000; a reading stored at 63000 moves done to 63000. An unknown identifier is
// not told apart here: ask exists() first.
FileStore::State FileStore::state(const QString& fileID, qint64 now) const {
  const QVariantMap entry = files_.value(fileID.toUpper()).toMap();
  State state;
  state.acceptedTime = entry.value(kAccepted).toLongLong();
  const qint64 removed = entry.value(kRemoved).toLongLong();
  const bool pending = entry.value(kPending).toBool();
  const qint64 ocring = state.acceptedTime + processing_ / 2,
               done = std::max(state.acceptedTime + processing_, entry.value(kRecognized).toLongLong());
  const bool readable = entry.value(kReadable).toBool();
  // Removal wins over every other case. The committed time is kept only if the card had been
  // committed by then: in the example without a late reading, removal at 58000 gives 0 and removal
  // at 61000 gives 60000.
  if (removed > 0) {
    state = {QLatin1String(kPelluxProtocolParameter_Status_removed), QStringLiteral("999"), removed, state.acceptedTime,
             readable && !pending && removed >= done ? done : 0};
  } else if (now < ocring) {
    state = {QLatin1String(kPelluxProtocolParameter_Status_accepted), QStringLiteral("100"), state.acceptedTime,
             state.acceptedTime, 0};
  } else if (pending || now < done) {
    state = {QLatin1String(kPelluxProtocolParameter_Status_ocring), QStringLiteral("200"), ocring, state.acceptedTime,
             0};
  } else if (readable) {
    state = {QLatin1String(kPelluxProtocolParameter_Status_committed), QStringLiteral("300"), done, state.acceptedTime,
             done};
  } else {
    state = {QLatin1String(kPelluxProtocolParameter_Status_rejected), QStringLiteral("910"), done, state.acceptedTime,
             0};
  }
  return state;
}

QMap<int, QString> FileStore::fields(const QString& fileID) const {
  const QVariantMap stored = files_.value(fileID.toUpper()).toMap().value(kFields).toMap();
  QMap<int, QString> fields;
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) fields.insert(it.key().toInt(), it.value().toString());
  return fields;
}

int FileStore::rotation(const QString& fileID) const {
  return files_.value(fileID.toUpper()).toMap().value(kRotation).toInt();
}

QString FileStore::creator(const QString& fileID) const {
  return files_.value(fileID.toUpper()).toMap().value(kCreator).toString();
}

QByteArray FileStore::image(const QString& fileID) const {
  QFile file(imagePath(fileID));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FileStore::filesOf(const QString& aid) const {
  QStringList owned;
  for (auto it = files_.cbegin(); it != files_.cend(); ++it)
    if (it.value().toMap().value(kAid).toString() == aid) owned << it.key();
  return owned;
}

std::optional<QString> FileStore::add(const QString& fileID, const QString& aid, const QByteArray& image, bool readable,
                                      const QVariantMap& details, qint64 now) {
  // The image goes first, so the list never names a new card whose image could not be written.
  if (auto failure = writeImage(fileID, image)) return failure;
  // The details go in first, so that none of them can replace the owner, the time or the flags set
  // below.
  QVariantMap entry = details;
  entry.insert(kAid, aid);
  entry.insert(kAccepted, now);
  entry.insert(kReadable, readable);
  entry.insert(kPending, readable);
  files_.insert(fileID.toUpper(), entry);
  if (auto failure = save()) {
    files_.remove(fileID.toUpper());
    QFile::remove(imagePath(fileID));
    return failure;
  }
  return std::nullopt;
}

// Only marks the entry: the card stays in the list, so exists() and filesOf() still find it and
// state() can report the removal.
std::optional<QString> FileStore::remove(const QString& fileID, qint64 now) {
  const QVariantMap before = files_.value(fileID.toUpper()).toMap();
  QVariantMap entry = before;
  entry.insert(kRemoved, now);
  files_.insert(fileID.toUpper(), entry);
  if (auto failure = save()) {
    files_.insert(fileID.toUpper(), before);
    return failure;
  }
  return std::nullopt;
}

// The report is added in both cases; without rework the image and the readable flag are ignored
// and the status does not change.
std::optional<QString> FileStore::reupload(const QString& fileID, const QByteArray& image, bool readable,
                                           const QList<int>& wrongTypes, bool rework, qint64 now) {
  const QVariantMap before = files_.value(fileID.toUpper()).toMap();
  QVariantMap entry = before;
  QVariantList reports = entry.value(kReports).toList();
  QVariantList types;
  for (int type : wrongTypes) types << type;
  reports << QVariantMap{
      {QStringLiteral("time"), now}, {QStringLiteral("types"), types}, {QStringLiteral("rework"), rework}};
  entry.insert(kReports, reports);
  if (rework) {
    if (auto failure = writeImage(fileID, image)) return failure;
    // The new time restarts the status and makes recognized() turn away a reading begun on the
    // former image. Taking out the removal time brings a removed card back.
    entry.insert(kAccepted, now);
    entry.remove(kRemoved);
    entry.insert(kReadable, readable);
    entry.insert(kPending, readable);
    entry.remove(kFields);
    entry.remove(kRecognized);
    entry.remove(kRotation);
  }
  files_.insert(fileID.toUpper(), entry);
  if (auto failure = save()) {
    files_.insert(fileID.toUpper(), before);
    return failure;
  }
  return std::nullopt;
}

std::optional<QString> FileStore::recognized(const QString& fileID, qint64 acceptedTime,
                                             const QMap<int, QString>& fields, int rotation, qint64 now) {
  const QVariantMap before = files_.value(fileID.toUpper()).toMap();
  // A stale reading is dropped without an error. If it began for a card accepted at 5000 and a
  // rework came at 8000, the times differ and the new image goes on waiting.
  if (!before.value(kPending).toBool() || before.value(kAccepted).toLongLong() != acceptedTime ||
      before.value(kRemoved).toLongLong() > 0)
    return std::nullopt;
  QVariantMap entry = before;
  entry.insert(kPending, false);
  entry.insert(kFields, fieldMap(fields));
  entry.insert(kRotation, rotation);
  entry.insert(kRecognized, now);
  files_.insert(fileID.toUpper(), entry);
  if (auto failure = save()) {
    files_.insert(fileID.toUpper(), before);
    return failure;
  }
  return std::nullopt;
}

// The pending mark is saved with the entry, so cards still waiting are found again after a
// restart. The accepted time given here is the one to hand back to recognized().
QList<std::pair<QString, qint64>> FileStore::pending() const {
  QList<std::pair<QString, qint64>> waiting;
  for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
    const QVariantMap entry = it.value().toMap();
    if (entry.value(kPending).toBool() && entry.value(kRemoved).toLongLong() == 0)
      waiting.append({it.key(), entry.value(kAccepted).toLongLong()});
  }
  return waiting;
}
