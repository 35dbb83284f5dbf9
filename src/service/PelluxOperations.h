#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stop_token>

#include "prefs/PelluxClientPreference.h"
#include "records/Record.h"

class PreferenceStore;
class RecordStore;

// A record as a worker thread sees it: the live record, which names the record in the result and
// is never read or changed off the main thread, and a copy of its values taken on the main thread
// when the operation starts.
struct RecordSnapshot {
  RecordRef live;
  Record copy;
};
using RecordSnapshots = QList<RecordSnapshot>;
RecordSnapshots snapshotsOf(const RecordList& records);

// The settings the operations read, taken on the main thread when one starts.
struct OperationSettings {
  QVariant uploadPriority;  // the default priority, when above 0
  std::optional<QString> uploadSelector;
  std::optional<QString> uploadCreator;
  bool preferHalfWidth = false;
  QVariantMap chopStrings;  // field type number text → POSIX extended expression
  bool ignoreFileStatusError = false;

  // The settings now, and the worker's switch for record-state refusals.
  static OperationSettings from(const PreferenceStore& preferences);
};

// Everything an operation works with besides its records.
struct OperationContext {
  ServiceEndpoints endpoints;
  QVariantMap account;  // mail address, password and the account map's entries
  OperationSettings settings;
  // For the cards' image files: reading them, and storing an image the service sends.
  RecordStore* store = nullptr;
  QString workerName;  // GetFileData skips deleted cards in a synchronisation
  std::stop_token stop;
  // Called on the worker thread with each card's item of an upload or download as soon as it
  // succeeded, to have it stored without waiting for the batch; the item is then marked applied.
  std::function<void(const QVariantMap& item)> cardDone;
};

// The service operations as they run on a worker thread. Each fills the worker result: per-record
// update items ("source" the live record, with "updated" changes or an "error") in input order,
// or an "error" for the whole call. None changes a record.
namespace PelluxOperations {

// checkStored: each card is first looked up in the stored list, read now; one stored as uploaded
// (by another program, since this one read the list) is not sent again and changes nothing here:
// the other program's save is taken in as it comes.
void uploadFiles(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records,
                 bool checkStored = false);
void getFileList(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records,
                 const std::optional<QString>& filter);
void getFilesData(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records);
void deleteFiles(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records);
void reUploadFile(QVariantMap& result, const OperationContext& context, const RecordSnapshot& record,
                  const QVariantList& wrongFields, bool rework);

// The data type of an image from its first bytes ("image/jpeg" when nothing else fits).
QString imageDataType(const QByteArray& data);
// Full-width ASCII forms (U+FF01 to U+FF5D) and the ideographic space as ASCII; nothing else
// changes.
QString halfWidth(const QString& text);
// The text without the first match of the POSIX extended expression, matched on its UTF-8 bytes
// in the C locale; no cut when nothing matches or the expression does not compile.
struct ChopOutcome {
  bool compiled = false;
  std::optional<QString> cut;
};
ChopOutcome chopped(const QString& text, const QString& expression);

}  // namespace PelluxOperations
