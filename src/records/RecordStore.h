#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "base/FileStamp.h"
#include "errors/PelluxError.h"
#include "records/Record.h"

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
// read or wrote it, the save reads it again and merges card by card, keyed by image name, into
// the list being saved: cards added by either side are kept, a card deleted on one side and
// unchanged on the other stays deleted, and a card changed on both sides keeps this process's
// version (the later change). The merge is logged and reported to the merge listener.
class RecordStore {
 public:
  enum class LoadState { NotLoaded, Missing, Loaded, Unreadable };

  // folder: the data folder; it is created when first needed.
  explicit RecordStore(QString folder);

  static QString userDataFolder();

  // The data folder, created with its parents when missing; none (logged) when that fails.
  std::optional<QString> dataDirectory();
  QString recordsFilePath() const { return folder_ + QStringLiteral("/records.plist"); }

  // Replaces the list's contents with the stored records, migrating old ones (and saving once
  // when any was migrated). Leaves the list alone when there is no file or it cannot be read.
  void loadRecords(RecordList& list);
  // Saves the list, first merging in what another process saved meanwhile (the list changes then).
  bool saveRecords(RecordList& list);
  // Called after a save merged another process's changes into the list.
  void setMergeListener(std::function<void()> listener) { mergeListener_ = std::move(listener); }

  LoadState loadState() const { return loadState_; }
  // Why the records file could not be read, for the user.
  QString loadProblem() const { return loadProblem_; }
  // The user's way out of an unreadable records file: renames it to
  // "records.plist.unreadable-<time>" (kept for recovery) so that saving works again. Gives the
  // new path.
  std::optional<QString> setAsideUnreadableRecords(std::optional<PelluxError>* error = nullptr);

  // Writes an image file with a new time-stamped name; gives its path, or none (logged).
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
  // Under the lock between processes: merges what is on disk into the list when it changed, then
  // writes the list.
  bool mergeAndWrite(RecordList& list, bool* merged);
  // Takes what another process saved into the list; true when anything changed.
  bool mergeSaved(RecordList& list, const RecordList& saved);
  // The list as it now stands on disk, the base of the next merge.
  void remember(const RecordList& list);

  const QString folder_;
  bool folderReady_ = false;
  LoadState loadState_ = LoadState::NotLoaded;
  FileStamp stamp_;                   // the records file as this store last read or wrote it
  QHash<QString, QVariantMap> base_;  // its cards then, by image name
  std::function<void()> mergeListener_;
  QString loadProblem_;
  QString namePattern_;
  QDateTime lastImageTime_;
};
