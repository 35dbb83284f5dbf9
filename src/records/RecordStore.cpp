/*
 * Keeps the card list in a file that several programs may change, and stores the image files
 * beside it. Each load or save leaves a stamp of the file and a copy of the values it held; a
 * later save compares the stamp and, when the file has changed, merges three ways between that
 * copy, our list and the file before writing. Saves run directly or, after writeInBackground, as a
 * job on copied records whose outcome finishWrite brings back into the live list. Nothing is saved
 * until a load has found the file readable or missing.
 */
#include "records/RecordStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

#include "base/AppInfo.h"
#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/CardIndex.h"
#include "records/ImageLocalFilePathTransformer.h"
#include "records/PelluxFileObject.h"
#include "records/RecordsFile.h"

namespace {

// Each name serves twice: as the preference to read and as the key in the new card's export
// properties.
const char* const kExportPropertyKeys[] = {
    kPelluxClientPreference_key_ExportWithImage,
    kPelluxClientPreference_key_exportToAdressbookGroupName,
    kPelluxClientPreference_key_exportToAdressbookEvenIfHasClassificationTag,
    kPelluxClientPreference_key_exportToAdressbookGroupNameWithClassificationTag,
    "exportAddressbookAsCompany",
};

// Whether two lists hold the same cards with the same values, in the same order.
bool sameValues(const RecordList& a, const RecordList& b) {
  return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                    [](const RecordRef& x, const RecordRef& y) { return *x == *y; });
}

}  // namespace

// The second path is built from the member, because the argument has already been moved from.
RecordStore::RecordStore(QString folder)
    : folder_(std::move(folder)), uploadClaims_(folder_ + QStringLiteral("/records.plist.uploads")) {}

// A running job uses this object and the caller's list, so both have to outlive it.
RecordStore::~RecordStore() { waitForWrites(); }

QString RecordStore::userDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
         QLatin1String(AppInfo::kOrganizationFolder) + u'/' + QLatin1String(AppInfo::kApplicationName);
}

std::optional<QString> RecordStore::dataDirectory() {
  // Once the folder has been found or made it is not looked for again.
  if (folderReady_) return folder_;
  if (QFileInfo(folder_).isDir() || QDir().mkpath(folder_)) {
    folderReady_ = true;
    return folder_;
  }
  logPelluxError(
      PelluxError::pelluxErrorWithFilePath(folder_, std::nullopt, QStringLiteral("cannot create the folder")));
  return std::nullopt;
}

std::optional<RecordList> RecordStore::readRecordsFile(QString* problem) const {
  QFile file(recordsFilePath());
  if (!file.open(QIODevice::ReadOnly)) {
    *problem = file.errorString();
    return std::nullopt;
  }
  // An empty file cannot be mapped; it and a file whose mapping fails are read the ordinary way
  // below.
  if (uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
    // Parsed straight from the page cache: a large list is not copied into memory first, and the
    // pages read are let go as the reading goes on, so the file never stands whole beside its
    // records in memory.
    const auto letGo = [mapped, pageSize = qsizetype(sysconf(_SC_PAGESIZE))](qsizetype offset) {
      // The length is rounded down to whole pages so that the page still being parsed stays: with
      // pages of 4096 bytes, an offset of 10000 lets go of the first 8192.
      madvise(mapped, size_t(offset / pageSize * pageSize), MADV_DONTNEED);
    };
    // The byte array only borrows the mapping, so the parsing must be over before the file is
    // unmapped.
    std::optional<RecordList> records =
        RecordsFile::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()), problem, letGo);
    file.unmap(mapped);
    return records;
  }
  return RecordsFile::parse(file.readAll(), problem);
}

RecordStore::StoredRecords RecordStore::readStoredRecords() const {
  StoredRecords stored;
  // Taken before reading: a file replaced meanwhile (always whole, by rename) only makes the next
  // save merge once more.
  stored.stamp = FileStamp::of(recordsFilePath());
  stored.exists = QFile::exists(recordsFilePath());
  // With exists true and no records, the file is there but unreadable, which takeStoredRecords
  // treats quite differently from a missing one.
  if (stored.exists) stored.records = readRecordsFile(&stored.problem);
  return stored;
}

void RecordStore::loadRecords(RecordList& list) { takeStoredRecords(readStoredRecords(), list); }

void RecordStore::takeStoredRecords(StoredRecords stored, RecordList& list) {
  stamp_ = stored.stamp;
  if (!stored.exists) {
    // The caller's list stays as it is and saving is allowed. With an empty base, cards that turn
    // up on disk later count as added there, not as deleted here.
    loadState_ = LoadState::Missing;
    base_ = CardIndex();
    return;
  }
  if (!stored.records) {
    // The list is left alone, and savingAllowed refuses every save from now on until
    // setAsideUnreadableRecords has moved the file away.
    loadState_ = LoadState::Unreadable;
    loadProblem_ = formatted(localized(QStringLiteral("The card list %@ cannot be read (%@). It is kept as it is and "
                                                      "nothing will be saved over it.")),
                             recordsFilePath(), stored.problem);
    systemLog(loadProblem_);
    return;
  }
  bool migrated = false;
  // The |= does not short-circuit, so every record is brought up to date even after the first one
  // has changed.
  for (const RecordRef& record : *stored.records) migrated |= PelluxFileObject::checkAndUpdateRecordVersion(*record);
  list = std::move(*stored.records);
  loadState_ = LoadState::Loaded;
  loadProblem_.clear();
  remember(list);
  if (migrated) saveRecords(list);
}

// The base holds copies, not references: later edits of the live records must not reach it, or
// mergeSaved could no longer tell which side made a change.
void RecordStore::remember(const RecordList& list) { base_ = CardIndex(CardIndex::copies(list)); }

// Merges the file's cards into list, with base_ as the state both sides started from. A side that
// differs from the base has changed the card, and when both have, ours wins: from base 1, ours 1
// and theirs 2 give 2, while ours 3 and theirs 2 stay 3. Cards whose values came from the file go
// to takenIn. False means that nothing was taken from the file, and list is then untouched.
bool RecordStore::mergeSaved(RecordList& list, const RecordList& saved, RecordList& takenIn) {
  const CardIndex theirs(CardIndex::copies(saved));
  QList<bool> placed(saved.size(), false);
  int added = 0, removed = 0, updated = 0;
  RecordList merged;
  merged.reserve(list.size() + saved.size());
  for (const RecordRef& record : list) {
    const Record* known = base_.sameCard(*record);
    const bool ourChange = !known || *known != *record;
    qsizetype other = theirs.find(*record);
    if (other >= 0 && placed[other]) other = -1;  // already the match of another card of ours
    if (other < 0) {
      // Not on disk: new here, or deleted there. A deletion wins over a card we left alone.
      if (known && !ourChange) {
        ++removed;
        continue;
      }
    } else {
      placed[other] = true;
      // The values are assigned into the existing object rather than swapping the reference, so
      // everyone who holds this record sees them.
      if (!ourChange && theirs.at(other) != *record) {
        *record = theirs.at(other);
        takenIn.append(record);
        ++updated;
      }
    }
    merged.append(record);
  }
  for (qsizetype i = 0; i < saved.size(); ++i) {
    if (placed[i]) continue;
    // On disk only: added there, or deleted here; a deletion wins over a card they left alone.
    const Record* known = base_.sameCard(*saved[i]);
    // The base knows the card and our list does not, so it was deleted here. If the file's copy
    // has changed since, it comes back instead.
    if (known && *known == *saved[i]) continue;
    merged.append(saved[i]);
    takenIn.append(saved[i]);
    ++added;
  }
  if (added + removed + updated == 0) return false;
  list = std::move(merged);
  systemLog(formatted(QStringLiteral("The card list changed on disk meanwhile: %d card(s) taken in, %d removed, %d "
                                     "updated from %@."),
                      added, removed, updated, recordsFilePath()));
  return true;
}

// Loaded and Missing pass. Saving in the other two states could replace a file whose cards were
// never taken in.
bool RecordStore::savingAllowed() const {
  if (loadState_ == LoadState::NotLoaded) {
    systemLog(formatted(QStringLiteral("Not saving the card list before it was loaded: %@."), recordsFilePath()));
    return false;
  }
  if (loadState_ == LoadState::Unreadable) {
    systemLog(
        formatted(QStringLiteral("Not saving the card list: %@ could not be read and is kept."), recordsFilePath()));
    return false;
  }
  return true;
}

// With a background writer, true means only that the save was started or queued; a later failure
// reaches the failure listener.
bool RecordStore::saveRecords(RecordList& list) {
  if (!savingAllowed() || !dataDirectory()) return false;
  return store(list, Write::Always);
}

// Takes in what others have written without forcing a write of our own. Before a load, or with an
// unreadable file, it does nothing.
void RecordStore::refreshRecords(RecordList& list) {
  if (loadState_ == LoadState::Loaded || (loadState_ == LoadState::Missing && QFile::exists(recordsFilePath())))
    store(list, Write::OnlyChanges);
}

bool RecordStore::store(RecordList& list, Write write) {
  if (writer_) {
    // One write runs at a time and one more can wait. A waiting Always is not weakened by a later
    // OnlyChanges, whereas a waiting OnlyChanges is replaced by an Always. The list is remembered
    // by address, so it has to live until the write is finished.
    if (!writing_)
      startWrite(list, write);
    else if (!saveAfterWrite_ || write == Write::Always)
      saveAfterWrite_ = {&list, write};
    return true;
  }
  bool merged = false;
  RecordList takenIn;
  const std::optional<PelluxError> failure = mergeAndWrite(list, write, &merged, &takenIn);
  // Told once the lock is let go: what the listeners do may save again.
  if (merged && mergeListener_) mergeListener_(takenIn);
  if (failure) reportFailure(*failure);
  return !failure;
}

// Runs the action at once when no write is under way, otherwise after the last queued one, since
// finishWrite returns early while another save is waiting.
void RecordStore::afterWrites(std::function<void()> action) {
  if (writing_)
    afterWrites_.push_back(std::move(action));
  else
    action();
}

// The order matters: while a write runs, the job may be changing stamp_, and the first test keeps
// it from being read here.
bool RecordStore::mayBeBehindDisk() const { return writing_ || FileStamp::of(recordsFilePath()) != stamp_; }

void RecordStore::writeInBackground() {
  if (!writer_) writer_ = std::make_unique<JobRunner>(QStringLiteral("card list"));
}

// Waits in a loop, because the end of one write may start the queued one.
void RecordStore::waitForWrites() {
  while (writer_ && writing_) writer_->waitForIdle();
}

void RecordStore::startWrite(RecordList& list, Write write) {
  // Copies let the main thread go on editing its records while the job writes the values of this
  // moment.
  QList<Record> handed = CardIndex::copies(list);
  writing_ = true;
  // The handed values belong to the job alone: the main thread reads them only in finishWrite,
  // while the job waits.
  writer_->start(QStringLiteral("saving the card list"), nullptr,
                 [this, &list, handed = std::move(handed), write](JobRunner::Job& job) {
                   // The writer's own records: nothing the main thread holds is touched here.
                   RecordList copy;
                   copy.reserve(handed.size());
                   for (const Record& values : handed) copy.append(std::make_shared<Record>(values));
                   bool merged = false;
                   RecordList takenIn;  // worked out again on the main thread, against the list then
                   const std::optional<PelluxError> failure = mergeAndWrite(copy, write, &merged, &takenIn);
                   const std::optional<RecordList> mergedList = merged ? std::optional(copy) : std::nullopt;
                   // Capturing the job's locals by reference holds only because the job waits here
                   // until finishWrite has returned.
                   job.callOnMain([&] { finishWrite(list, handed, mergedList, failure); });
                 });
}

void RecordStore::finishWrite(RecordList& list, const QList<Record>& handed, const std::optional<RecordList>& merged,
                              const std::optional<PelluxError>& failure) {
  writing_ = false;
  if (merged) {
    const RecordList takenIn = applyMerged(list, handed, *merged);
    if (mergeListener_) mergeListener_(takenIn);
  }
  if (failure) reportFailure(*failure);
  // The slot is emptied before the next write starts, so that a save asked for during that write
  // can wait in it.
  if (const std::optional<PendingSave> next = std::exchange(saveAfterWrite_, std::nullopt)) {
    startWrite(*next->list, next->write);
    return;
  }
  // The actions are taken out of the member first, so one that calls afterWrites again does not
  // alter the list being gone through.
  for (const std::function<void()>& action : std::exchange(afterWrites_, {})) action();
}

// The job merged a copy, and the live list may have moved on since. This is a second three-way
// merge, with the handed values as the base, the live list as our side and the job's result as the
// other.
RecordList RecordStore::applyMerged(RecordList& list, const QList<Record>& handed, const RecordList& merged) {
  const CardIndex before(handed);
  const CardIndex after(CardIndex::copies(merged));
  const CardIndex present(CardIndex::copies(list));
  RecordList result, takenIn;
  result.reserve(list.size() + merged.size());
  for (const RecordRef& record : list) {
    const Record* handedValues = before.sameCard(*record);
    // A card made or changed here since the hand-off keeps its change.
    if (!handedValues || *handedValues != *record) {
      // The base now holds what was written, so this card differs from it and counts as our change
      // in the next save.
      result.append(record);
      continue;
    }
    const Record* mergedValues = after.sameCard(*record);
    if (!mergedValues) continue;  // deleted by another program
    if (*mergedValues != *record) {
      *record = *mergedValues;
      takenIn.append(record);
    }
    result.append(record);
  }
  // Added by another program.
  for (const RecordRef& record : merged)
    if (!before.sameCard(*record) && !present.sameCard(*record)) {
      // Two tests guard this: a card that was handed over but deleted here meanwhile is not
      // brought back, and one that is already in the live list is not added twice.
      result.append(record);
      takenIn.append(record);
    }
  list = std::move(result);
  return takenIn;
}

void RecordStore::reportFailure(const PelluxError& failure) {
  logPelluxError(failure);
  if (failureListener_) failureListener_(failure);
}

// Runs on the calling thread or in the background job. The lock covers everything from the first
// stamp to the last: if another program could write between our reading and our commit, its
// changes would be lost. A returned error means the list was not written.
std::optional<PelluxError> RecordStore::mergeAndWrite(RecordList& list, Write write, bool* merged,
                                                      RecordList* takenIn) {
  const FileLock betweenProcesses(lockFilePath());
  // Stable while the lock is held: every writer takes it.
  const FileStamp onDisk = FileStamp::of(recordsFilePath());
  // A file that has vanished is not merged as an empty list, which would drop our unchanged cards;
  // an Always save simply writes it again.
  const bool changedOnDisk = onDisk != stamp_ && QFile::exists(recordsFilePath());
  if (!changedOnDisk && write == Write::OnlyChanges) return std::nullopt;
  if (changedOnDisk) {
    QString problem;
    const std::optional<RecordList> saved = readRecordsFile(&problem);
    if (!saved)
      return PelluxError::pelluxErrorWithFilePath(
          recordsFilePath(), QStringLiteral("another program left the card list unreadable; it is not overwritten"),
          problem);
    *merged = mergeSaved(list, *saved, *takenIn);
    // Nothing of ours to add: the file already says it all, and rewriting it would only wake the
    // other programs that follow it.
    if (write == Write::OnlyChanges && sameValues(list, *saved)) {
      // Adopting the stamp and the base without writing keeps the same change from being merged
      // again next time.
      stamp_ = onDisk;
      remember(list);
      return std::nullopt;
    }
  }
  // The text goes to a temporary file that replaces the real one only on commit; after any problem
  // before that, the old list stays in place.
  QSaveFile file(recordsFilePath());
  QString problem = file.open(QIODevice::WriteOnly) ? RecordsFile::write(list, file) : file.errorString();
  if (problem.isEmpty() && !file.commit()) problem = file.errorString();
  if (!problem.isEmpty()) return PelluxError::pelluxErrorWithFilePath(recordsFilePath(), std::nullopt, problem);
  syncFolderOf(recordsFilePath());
  // Taken again after the commit, or our own write would look like another program's change at the
  // next save.
  stamp_ = FileStamp::of(recordsFilePath());
  remember(list);
  return std::nullopt;
}

std::optional<QString> RecordStore::setAsideUnreadableRecords(std::optional<PelluxError>* error) {
  if (loadState_ != LoadState::Unreadable) return std::nullopt;
  const QString aside = recordsFilePath() + QStringLiteral(".unreadable-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // QFile::rename does not overwrite, so an earlier file set aside under the same name is kept and
  // this call fails instead.
  if (!QFile::rename(recordsFilePath(), aside)) {
    const PelluxError failure = PelluxError::pelluxErrorWithFilePath(recordsFilePath());
    logPelluxError(failure);
    if (error) *error = failure;
    return std::nullopt;
  }
  // The state becomes Missing, which lets the next save create a fresh file.
  loadState_ = LoadState::Missing;
  loadProblem_.clear();
  systemLog(formatted(QStringLiteral("The unreadable card list was moved to %@."), aside));
  return aside;
}

// The caller holds imageNaming_ and has made sure of the folder. On success an empty file of that
// name is left behind, to be filled or removed by the caller.
QString RecordStore::nextImageName() {
  if (namePattern_.isEmpty())
    namePattern_ =
        localized(QStringLiteral("yyyyMMdd-HHmmss-SSS")).replace(QStringLiteral("SSS"), QStringLiteral("zzz"));
  // Names are made from the time to the millisecond; a second image within the same millisecond
  // (or a clock set back) takes the next free millisecond, so names stay unique and in order. The
  // name is claimed by creating its file, so another program storing an image in the same
  // millisecond takes the next one.
  QDateTime time = QDateTime::currentDateTime();
  // If the last name was for 09:30:15.250 and the clock still says .250, the search starts at
  // .251.
  if (lastImageTime_.isValid() && time <= lastImageTime_) time = lastImageTime_.addMSecs(1);
  QString name;
  for (;; time = time.addMSecs(1)) {
    name = QLocale::c().toString(time, namePattern_) + QStringLiteral(".jpeg");
    QFile claim(folder_ + u'/' + name);
    // Opening fails when the name is taken, and the next millisecond is tried. If it fails
    // although no such file exists, as in a folder that cannot be written, the loop ends too
    // instead of running forever; the later write then reports the problem.
    if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !claim.exists()) break;
  }
  lastImageTime_ = time;
  return name;
}

QStringList RecordStore::moveUnreferencedImages(const RecordList& list, std::chrono::seconds minimumAge) {
  // Without a list that stands for the file, every image would look unreferenced and be moved
  // away.
  if (loadState_ != LoadState::Loaded && loadState_ != LoadState::Missing) return {};
  QSet<QString> referenced;
  for (const RecordRef& record : list)
    if (const std::optional<QString> path = imagePathWithRecord(*record))
      referenced.insert(QFileInfo(*path).fileName());
  // An image is stored before its record can be in the list, so files changed more recently than
  // this are left alone.
  const QDateTime settled = QDateTime::currentDateTime().addSecs(-minimumAge.count());
  // The folder's names are gone through one at a time, and only an image no card refers to is
  // looked at further: a folder of many thousand cards is never held whole in memory.
  QStringList unreferenced;
  for (QDirIterator names(
           folder_,
           {QStringLiteral("*.jpeg"), QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.gif"),
            QStringLiteral("*.bmp"), QStringLiteral("*.tif"), QStringLiteral("*.tiff")},
           QDir::Files | QDir::Hidden);
       names.hasNext();) {
    names.next();
    const QString name = names.fileName();
    if (!referenced.contains(name)) unreferenced.append(name);
  }
  // In the order of the folder's listing.
  std::sort(unreferenced.begin(), unreferenced.end(), [](const QString& a, const QString& b) {
    // Names that differ only in case are ordered by the exact comparison, so the order is always
    // definite.
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
  });
  QStringList moved;
  for (const QString& name : unreferenced) {
    const QFileInfo image(folder_ + u'/' + name);
    if (image.lastModified() > settled) continue;
    // If the folder cannot be made for one image it will hardly do for the next, so the whole pass
    // ends.
    if (!QDir().mkpath(lostAndFoundFolder())) break;
    QString target = lostAndFoundFolder() + u'/' + image.fileName();
    // A taken name gets a number before its suffix: a.jpeg becomes a-2.jpeg, then a-3.jpeg.
    for (int n = 2; QFileInfo::exists(target); ++n)
      target =
          lostAndFoundFolder() + u'/' + image.completeBaseName() + u'-' + QString::number(n) + u'.' + image.suffix();
    if (!QFile::rename(image.filePath(), target)) continue;
    systemLog(
        formatted(QStringLiteral("No card refers to the image %@; it was moved to %@."), image.filePath(), target));
    moved << image.fileName();
  }
  if (!moved.isEmpty()) {
    // The added "/." makes the lost-and-found folder itself the parent of the path; a move changes
    // both folders, hence the two calls.
    syncFolderOf(lostAndFoundFolder() + QStringLiteral("/."));
    syncFolderOf(recordsFilePath());
  }
  return moved;
}

std::optional<QString> RecordStore::storeImageData(const QByteArray& data) {
  QString path;
  {
    // Only the naming is under the lock. The claimed name belongs to this call, so the data can be
    // written while others choose theirs.
    std::lock_guard naming(imageNaming_);
    const std::optional<QString> folder = dataDirectory();
    if (!folder) return std::nullopt;
    path = *folder + u'/' + nextImageName();
  }
  if (const std::optional<QString> failure = writeFileAtomically(path, data)) {
    QFile::remove(path);  // the name's empty claim
    logPelluxError(PelluxError::pelluxErrorWithFilePath(path, std::nullopt, *failure));
    return std::nullopt;
  }
  return path;
}

// Makes the record and its image file but neither adds it to a list nor saves it; that is left to
// the caller. Null data is refused, an empty array that is not null is not.
RecordRef RecordStore::recordWithImageData(const QByteArray& data, const PreferenceStore& preferences) {
  if (data.isNull()) return nullptr;
  const std::optional<QString> path = storeImageData(data);
  if (!path) return nullptr;
  using P = PelluxFileObject;
  RecordRef record = P::pelluxFileObject();
  P::setImagePath(*path, *record);
  record->setValue(P::key_localScannedTime(), QDateTime::currentDateTime());
  record->setValue(P::key_fileID(), P::newFileID());
  record->setValue(
      P::key_localImageRotation(),
      qlonglong(preferences.integerValue(QLatin1String(kPelluxClientPreference_key_ImageRotationDegrees))));
  record->setValue(P::key_localDigitizedAttributes(), QVariantMap());

  quint32 flags = StatusFlagScanned;
  if (preferences.boolValue(QLatin1String(kPelluxClientPreference_key_AutoUploadToPellux)))
    flags |= StatusFlagUploading;
  if (preferences.boolValue(QLatin1String(kPelluxClientPreference_key_AutoExportToAdressbook)))
    flags |= StatusFlagAutoExportToAddressBook;
  record->setStatusFlags(flags);

  // An empty selection means "all records", not a tag.
  const QString selection = preferences.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection));
  if (!selection.isEmpty()) record->setValue(P::key_localClassificationTag(), selection);

  QVariantMap exportProperties;
  // The settings are copied as they are now, so later changes to the preferences do not affect
  // this card. Ones without a value are left out.
  for (const char* key : kExportPropertyKeys) {
    const QVariant value = preferences.value(QLatin1String(key));
    if (value.isValid()) exportProperties.insert(QLatin1String(key), value);
  }
  if (!exportProperties.isEmpty()) record->setValue(P::key_exportProperties(), exportProperties);

  // Comes last, once the flags and values set above are in place.
  P::updateRecordStatus(*record);
  return record;
}

std::optional<QString> RecordStore::imagePathWithRecord(const Record& record) const {
  const QVariant stored = record.value(PelluxFileObject::key_localFilepath());
  if (!stored.isValid()) return std::nullopt;
  return ImageLocalFilePathTransformer(folder_).transformedValue(stored.toString());
}

// Gives the file's bytes unchanged, whatever image format they hold. A card without a path and a
// file that cannot be opened both give none, and nothing is logged.
std::optional<QByteArray> RecordStore::jpegDataWithRecord(const Record& record) const {
  const std::optional<QString> path = imagePathWithRecord(record);
  if (!path) return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}
