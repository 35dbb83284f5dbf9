#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/FileStamp.h"
#include "errors/PelluxError.h"
#include "records/CardIndex.h"
#include "records/Record.h"
#include "records/UploadClaims.h"

class JobRunner;
class PreferenceStore;

// The record store on disk: "records.plist" (every record, in list order, as an XML property
// list) and one image file per card, in the user's data folder.
//
// A records file that exists but cannot be read is never replaced: loading reports it and leaves
// the list alone, and saving refuses until the user has the file set aside. Nothing is saved
// before the first load.
//
// Several processes may share the store (the window, quillory-cli, a second window). A save
// takes an advisory lock on "records.plist.lock"; when the file changed since this store last
// read or wrote it, the save reads it again and merges card by card into the list being saved
// (a card is known by its service file id, else by its image name; see CardIndex): cards added by either side are kept,
// a card deleted on one side and unchanged on the other stays deleted, and a card changed on both sides keeps this
// process's version (the later change). The merge is logged and reported to the merge listener.
//
// In the window, saves are written in the background: the list's contents are handed to a writer
// thread as they stand and the call returns at once; saves asked for while one is being written
// become one more write after it; what the writer merged from another process is applied to the
// list on the main thread, where a card changed here since the hand-off keeps its change.
class RecordStore {
 public:
  enum class LoadState { NotLoaded, Missing, Loaded, Unreadable };

  // folder: the data folder; it is created when first needed.
  explicit RecordStore(QString folder);
  // Waits for the background writer.
  ~RecordStore();

  static QString userDataFolder();

  // The data folder, created with its parents when missing; none (logged) when that fails.
  std::optional<QString> dataDirectory();
  QString recordsFilePath() const { return folder_ + QStringLiteral("/records.plist"); }

  // Replaces the list's contents with the stored records, migrating old ones (and saving once
  // when any was migrated). Leaves the list alone when there is no file or it cannot be read.
  void loadRecords(RecordList& list);
  // The same in two steps, for a window that reads its list away from the main thread:
  // readStoredRecords reads the file and changes nothing of the store (safe on any thread: an
  // upload also looks up there what other programs saved); takeStoredRecords then does on the
  // store's thread what loadRecords does with what was read.
  struct StoredRecords {
    FileStamp stamp;
    bool exists = false;
    std::optional<RecordList> records;  // none when the file cannot be read
    QString problem;                    // why not
  };
  StoredRecords readStoredRecords() const;
  void takeStoredRecords(StoredRecords stored, RecordList& list);
  // Saves the list, first merging in what another process saved meanwhile (the list changes then).
  // With background writing, hands the list over and returns; false only when saving is refused
  // (the list not loaded, or unreadable and kept). The list must outlive the store.
  bool saveRecords(RecordList& list);
  // Takes in what another program saved since this store last read or wrote the file (the merge
  // listener is told); writes only when the list holds changes of its own. For a watcher of the
  // data folder: cheap when nothing changed. Quietly does nothing before a load.
  void refreshRecords(RecordList& list);
  // From now on saves are written in the background. Call on the main thread, before any save.
  void writeInBackground();
  // Waits, answering only the writer's own calls, until every handed-over save is written.
  void waitForWrites();
  // Runs the action on the main thread once every save handed over so far is on disk (at once
  // when none is being written).
  void afterWrites(std::function<void()> action);
  // Whether the file may hold changes the list has not taken in: another program saved since this
  // store last read or wrote it, or a write (whose merge is not yet taken in) is under way.
  bool mayBeBehindDisk() const;
  // Which program uploads which card, between the programs sharing this folder.
  UploadClaims& uploadClaims() { return uploadClaims_; }
  // Called after a save merged another process's changes into the list, with the cards it took
  // in (added or changed there).
  using MergeListener = std::function<void(const RecordList& takenIn)>;
  void setMergeListener(MergeListener listener) { mergeListener_ = std::move(listener); }
  // Called on the main thread when a save fails (the list stays as it is, unsaved).
  void setFailureListener(std::function<void(const PelluxError&)> listener) { failureListener_ = std::move(listener); }

  LoadState loadState() const { return loadState_; }
  // Why the records file could not be read, for the user.
  QString loadProblem() const { return loadProblem_; }
  // The user's way out of an unreadable records file: renames it to
  // "records.plist.unreadable-<time>" (kept for recovery) so that saving works again. Gives the
  // new path.
  std::optional<QString> setAsideUnreadableRecords(std::optional<PelluxError>* error = nullptr);

  // Moves the image files of the data folder that no card of the loaded list refers to, and that
  // are older than minimumAge (another program may be storing a card right now), into
  // "lost+found" in the data folder; nothing is deleted. Does nothing unless the list was loaded
  // (or there was none). Gives the names moved; each is logged. Also on a worker thread, once
  // loaded, with cards of its own (the window compares copies of the cards as read).
  QStringList moveUnreferencedImages(const RecordList& list, std::chrono::seconds minimumAge = std::chrono::minutes(5));
  QString lostAndFoundFolder() const { return folder_ + QStringLiteral("/lost+found"); }

  // Writes an image file with a new time-stamped name; gives its path, or none (logged). Also on
  // a worker thread (an image the service sends).
  std::optional<QString> storeImageData(const QByteArray& data);
  // A new record whose image is these bytes, flagged and classified by the current settings.
  RecordRef recordWithImageData(const QByteArray& data, const PreferenceStore& preferences);

  // The full path of the record's image file, none when it has none.
  std::optional<QString> imagePathWithRecord(const Record& record) const;
  std::optional<QByteArray> jpegDataWithRecord(const Record& record) const;

 private:
  QString nextImageName();
  QString lockFilePath() const { return folder_ + QStringLiteral("/records.plist.lock"); }
  // Reads the records file as it is now; none (with the reason) when it cannot be read.
  std::optional<RecordList> readRecordsFile(QString* problem) const;
  bool savingAllowed() const;
  // Under the lock between processes: merges what is on disk into the list when it changed, then
  // writes the list. Gives the failure.
  enum class Write { Always, OnlyChanges };
  bool store(RecordList& list, Write write);
  // merged: whether the list changed; takenIn: the cards it took in.
  std::optional<PelluxError> mergeAndWrite(RecordList& list, Write write, bool* merged, RecordList* takenIn);
  // Hands the list's contents to the writer thread.
  void startWrite(RecordList& list, Write write);
  // On the main thread, after a background write: applies what it merged from disk, reports a
  // failure, and starts the save asked for meanwhile.
  void finishWrite(RecordList& list, const QList<Record>& handed, const std::optional<RecordList>& merged,
                   const std::optional<PelluxError>& failure);
  void reportFailure(const PelluxError& failure);
  // Takes what another process saved into the list; true when anything changed. The cards taken
  // in are added to takenIn.
  bool mergeSaved(RecordList& list, const RecordList& saved, RecordList& takenIn);
  // Takes into the list what a background write merged from disk into the contents handed to it;
  // gives the cards taken in.
  static RecordList applyMerged(RecordList& list, const QList<Record>& handed, const RecordList& merged);
  // The list as it now stands on disk, the base of the next merge.
  void remember(const RecordList& list);

  const QString folder_;
  std::atomic<bool> folderReady_ = false;
  std::mutex imageNaming_;  // the next image name, also taken on worker threads
  LoadState loadState_ = LoadState::NotLoaded;
  FileStamp stamp_;  // the records file as this store last read or wrote it
  CardIndex base_;   // its cards then
  MergeListener mergeListener_;
  UploadClaims uploadClaims_;
  std::vector<std::function<void()>> afterWrites_;
  std::function<void(const PelluxError&)> failureListener_;
  // Background writing (main thread only). While a write runs, stamp_ and base_ are the writer's.
  std::unique_ptr<JobRunner> writer_;
  bool writing_ = false;
  struct PendingSave {
    RecordList* list;
    Write write;
  };
  std::optional<PendingSave> saveAfterWrite_;  // a save asked for while writing
  QString loadProblem_;
  QString namePattern_;
  QDateTime lastImageTime_;
};
