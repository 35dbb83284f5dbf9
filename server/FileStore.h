#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <optional>

// The service's files: each uploaded card with its account, its image and its processing. A file
// is "accepted" when uploaded, "ocring" after half the processing time, and "committed" when its
// reading has been stored and the processing time is over (or "rejected" then when its image
// cannot be read); "removed" once deleted. The status is worked out from these times, so it keeps
// moving across restarts. Kept in one property-list file plus one image file per card.
class FileStore {
 public:
  struct State {
    QString status;
    QString statusCode;
    qint64 lastModified = 0;  // milliseconds since 1970
    qint64 acceptedTime = 0;
    qint64 committedTime = 0;  // 0 until committed
  };

  FileStore(QString folder, qint64 processingMilliseconds)
      : folder_(std::move(folder)), processing_(processingMilliseconds) {}

  std::optional<QString> load();

  // The UUID text form (36 characters, hexadecimal groups 8-4-4-4-12); nothing else names a file.
  static bool isFileID(const QString& fileID);

  bool exists(const QString& fileID) const { return files_.contains(fileID.toUpper()); }
  // The account that owns the file, empty when there is no such file.
  QString owner(const QString& fileID) const;
  State state(const QString& fileID, qint64 now) const;
  QMap<int, QString> fields(const QString& fileID) const;
  int rotation(const QString& fileID) const;
  QString creator(const QString& fileID) const;
  QByteArray image(const QString& fileID) const;
  // The account's file identifiers.
  QStringList filesOf(const QString& aid) const;

  // Each gives the reason when the change cannot be stored (and then changes nothing).
  // A readable image waits for its reading (see pending and recognized).
  std::optional<QString> add(const QString& fileID, const QString& aid, const QByteArray& image, bool readable,
                             const QVariantMap& details, qint64 now);
  std::optional<QString> remove(const QString& fileID, qint64 now);
  // A report of wrong fields, or (rework) a new image to be read again from the start.
  std::optional<QString> reupload(const QString& fileID, const QByteArray& image, bool readable,
                                  const QList<int>& wrongTypes, bool rework, qint64 now);
  // The reading of a file, stored unless the file was removed or given a new image since the
  // reading began (its accepted time tells).
  std::optional<QString> recognized(const QString& fileID, qint64 acceptedTime, const QMap<int, QString>& fields,
                                    int rotation, qint64 now);
  // The files whose images wait for their reading, each with its accepted time.
  QList<std::pair<QString, qint64>> pending() const;

 private:
  std::optional<QString> save();
  QString imagePath(const QString& fileID) const;
  std::optional<QString> writeImage(const QString& fileID, const QByteArray& image);

  QString folder_;
  qint64 processing_;
  QVariantMap files_;  // file identifier (upper case) → its entry
};
