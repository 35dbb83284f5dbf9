#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "errors/PelluxError.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/WorkerResult.h"
#include "service/PelluxOperations.h"

class PelluxProtocol;

// What the service operations (PelluxOperations.cpp, FileDataOperation.cpp, DeleteOperations.cpp)
// share: the items of their results, the refusals and checks before a card's request, and small
// conversions. Private to the service library.
namespace PelluxOperations::Support {

using P = PelluxFileObject;

void setError(QVariantMap& target, const char* key, const PelluxError& error);

// A worker result's list of update items, built in input order.
class Items {
 public:
  // The new item; the reference holds until the next one is added.
  QVariantMap& add(const RecordRef& source) {
    items_.append(RecordBatchUpdate::updateItem(source, QVariant()));
    items_.last().remove(QLatin1String(kPelluxWorkerResult_Key_updatedRecords_updated));
    return items_.last();
  }
  QVariantMap& at(qsizetype index) { return items_[index]; }
  qsizetype size() const { return items_.size(); }
  void storeIn(QVariantMap& result) const {
    QVariantList list;
    for (const QVariantMap& item : items_) list.append(item);
    result.insert(QLatin1String(kPelluxWorkerResult_Key_updatedRecords), list);
    result.remove(QLatin1String(kPelluxWorkerResult_Key_originalRecords));
  }

 private:
  QList<QVariantMap> items_;
};

void setUpdated(QVariantMap& item, const QVariant& changes);
void setItemError(QVariantMap& item, const PelluxError& error);
// Hands a card's successful item on to be stored without waiting for the batch.
void finishCard(QVariantMap& item, const OperationContext& context);
// "originalRecords", and the whole call's "No account." when the credentials are missing (each
// record then fails with it too, when its request would be made).
void beginWithRecords(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records);
// A record-state refusal: the item's error, or, when refusals are ignored, a log line (and the
// record goes on). True when the record is done.
bool refuse(QVariantMap& item, const OperationContext& context, const char* message);
QVariant numberOrText(const QVariant& value);
// The protocol object of a call, or the item's error.
std::unique_ptr<PelluxProtocol> protocolFor(const char* method, const OperationContext& context, QVariantMap& item);
std::optional<QString> stringOf(const Record& record, const QString& name);
// The card's image file, or the item's error.
std::optional<QByteArray> imageOf(const OperationContext& context, const Record& record, QVariantMap& item);
QDateTime timeOf(qint64 milliseconds);
qint64 integerOf(const std::optional<QString>& text);
// Checks shared by GetFileData, Delete and ReUpload: the card is of this account and has a file
// identifier. True when the record is done.
bool refusedForAccount(QVariantMap& item, const OperationContext& context, const Record& record, bool needsFileID);

}  // namespace PelluxOperations::Support
