#include <locale.h>
#include <regex.h>

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/RecordStore.h"
#include "service/OperationSupport.h"
#include "service/PelluxOperations.h"
#include "service/PelluxProtocol.h"
#include "service/PelluxWorker.h"

// The download of a card's fields and image (GetFileData), with the field texts' clean-up.
namespace PelluxOperations {

using namespace Support;

// ---- the file data ----

QString halfWidth(const QString& text) {
  QString half = text;
  for (QChar& unit : half) {
    // This range lies exactly 0xFEE0 above ASCII "!" to "}", so U+FF21 becomes U+0041, "A". The
    // ideographic space is outside it and is handled on its own; other characters stay unchanged.
    if (unit.unicode() >= 0xFF01 && unit.unicode() <= 0xFF5D)
      unit = QChar(unit.unicode() - 0xFEE0);
    else if (unit.unicode() == 0x3000)
      unit = QLatin1Char(' ');
  }
  return half;
}

ChopOutcome chopped(const QString& text, const QString& expression) {
  // Matching is on the bytes of UTF-8 text, whatever the user's locale.
  const locale_t bytes = newlocale(LC_ALL_MASK, "C", locale_t(0));
  // uselocale changes the calling thread only. The old locale has to be back in place before this
  // one is freed. Under "C" a dot in a pattern matches one byte, and a letter such as é has two.
  const locale_t previous = uselocale(bytes);
  regex_t compiled;
  const QByteArray pattern = expression.toUtf8();
  ChopOutcome outcome;
  if (regcomp(&compiled, pattern.constData(), REG_EXTENDED) == 0) {
    outcome.compiled = true;
    const QByteArray value = text.toUtf8();
    regmatch_t match;
    // Only the first match is removed, by byte offsets: "^Tel " on "Tel 555" matches 0 to 4 and
    // leaves "555". Without a match cut stays unset, which the caller can tell from a pattern that
    // did not compile.
    if (regexec(&compiled, value.constData(), 1, &match, 0) == 0)
      outcome.cut = QString::fromUtf8(value.left(match.rm_so) + value.mid(match.rm_eo));
    regfree(&compiled);
  }
  uselocale(previous);
  freelocale(bytes);
  return outcome;
}

namespace {

// The digitized fields of an answer merged into the record's; gives the search text.
QString takeAttributes(PelluxElement list, const OperationSettings& settings, const Record& record,
                       QVariantMap& changes) {
  // Starts from the fields the record already has, so those the answer leaves out survive;
  // received holds this answer's fields alone.
  QVariantMap attributes = record.value(P::key_localDigitizedAttributes()).toMap();
  QVariantMap received;
  QString search;
  for (PelluxElement field = PelluxProtocol::childForName(keyName(kPelluxProtocolParameter_textAttribute), list); field;
       field = PelluxProtocol::siblingForName(keyName(kPelluxProtocolParameter_textAttribute), field)) {
    const int type =
        PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_type), field).value_or(QString()).toInt();
    const std::optional<QString> value =
        PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_value), field);
    if (type <= 0 || !value) continue;
    const QString fieldKey = QString::number(type);
    attributes.insert(fieldKey, *value);
    received.insert(fieldKey, *value);
    search += *value + u'\n';
    if (settings.preferHalfWidth) {
      // Both forms go into the search text, one per line, so the card can be found by either: "ＡＢ"
      // adds "ＡＢ" and "AB".
      if (const QString half = halfWidth(*value); half != *value) {
        attributes.insert(fieldKey, half);
        search += half + u'\n';
      }
    }
    const QString expression = settings.chopStrings.value(fieldKey).toString();
    if (expression.isEmpty()) continue;
    // The pattern runs on the text as received, not on its half-width form, and a successful cut
    // replaces whichever form was stored above.
    const ChopOutcome chop = chopped(*value, expression);
    if (!chop.compiled)
      systemLog(formatted(QStringLiteral("regcomp failed for \"%@\"."), expression));
    else if (chop.cut)  // without a match the field stays as it is (also in half-width)
      attributes.insert(fieldKey, *chop.cut);
  }
  changes.insert(P::key_localDigitizedAttributes(), attributes);
  changes.insert(P::key_localDigitizedAttributesOriginal(), received);
  changes.insert(P::key_localDigitizedAttributesSearchTag(), search);
  return search;
}

void takeExtraProperties(PelluxElement extra, const Record& record, QVariantMap& changes) {
  // integerOf gives 0 for a missing or unreadable number, so one test covers both and no time is
  // stored for them.
  if (const qint64 accepted =
          integerOf(PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_acceptedTime), extra));
      accepted > 0) {
    changes.insert(P::key_acceptedTime(), timeOf(accepted));
    // The accepted time stands in for the upload time only where the record has none; the creator
    // below is likewise filled in but not overwritten.
    if (!record.contains(P::key_localUploadTime())) changes.insert(P::key_localUploadTime(), timeOf(accepted));
  }
  if (const qint64 committed =
          integerOf(PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_committedTime), extra));
      committed > 0)
    changes.insert(P::key_committedTime(), timeOf(committed));
  if (const std::optional<QString> rotation =
          PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_rotation), extra))
    changes.insert(P::key_localImageRotation(), qlonglong(rotation->toLongLong()));
  if (const std::optional<QString> creator =
          PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_creator), extra);
      creator && !record.contains(keyName(kPelluxProtocolParameter_creator)))
    changes.insert(keyName(kPelluxProtocolParameter_creator), *creator);
}

bool hasImageOrFields(const QVariantMap& values) {
  return !values.value(P::key_localFilepath()).toString().isEmpty() ||
         !values.value(P::key_localFilename()).toString().isEmpty() ||
         !values.value(P::key_localDigitizedAttributes()).toMap().isEmpty();
}

bool isSynchronizing(const QString& workerName) {
  // The worker's name may come as the plain key or already translated, so both are compared.
  return workerName == QLatin1String("Synchronizing") || workerName == localized("Synchronizing");
}

void getFileData(QVariantMap& item, const OperationContext& context, const Record& record) {
  if (refusedForAccount(item, context, record, false)) return;
  if (!(record.statusFlags() & StatusFlagUploaded) && refuse(item, context, "Not uploaded.")) return;
  if ((record.statusFlags() & StatusFlagDeleted) && isSynchronizing(context.workerName))
    return setUpdated(item, QVariantMap());
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_GetFileData, context, item);
  if (!protocol) return;
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  const bool hasImage = context.store->imagePathWithRecord(record) || !record.string(P::key_localFilename()).isEmpty();
  if (!hasImage) protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_withImage), QStringLiteral("1"));

  QVariantMap changes;
  quint32 newFlags = 0;
  bool dropReported = false;
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop)) {
    if (PelluxError::pelluxErrorCodeWithError(*error) != kPelluxProtocolParameter_Response_result_NO_SUCH_FILE)
      return setItemError(item, *error);
    newFlags = StatusFlagDeleted;
  } else {
    const std::optional<QString> oldStatus = stringOf(record, P::key_fileStatus());
    const std::optional<QString> status =
        protocol->responseChildStringForName(keyName(kPelluxProtocolParameter_status));
    newFlags = PelluxWorker::localStatusFlagWithPelluxFileStatus(status);
    const bool statusChanged = oldStatus && status && *oldStatus != *status;
    const bool committed = status && *status == QLatin1String(kPelluxProtocolParameter_Status_committed);
    if (status) changes.insert(P::key_fileStatus(), *status);
    if (const std::optional<QString> code =
            protocol->responseChildStringForName(keyName(kPelluxProtocolParameter_statusCode)))
      changes.insert(P::key_fileStatusCode(), *code);
    if (const qint64 modified =
            integerOf(protocol->responseChildStringForName(keyName(kPelluxProtocolParameter_lastModified)));
        modified > 0) {
      changes.insert(P::key_lastUpdateTime(), timeOf(modified));
      if (statusChanged && committed) changes.insert(P::key_digitizedTime(), timeOf(modified));
    }
    QString search;
    if (const PelluxElement list = protocol->responseChildForName(keyName(kPelluxProtocolParameter_textAttributeList));
        committed && list)
      search = takeAttributes(list, context.settings, record, changes);
    if (newFlags & StatusFlagDigitized) {
      newFlags |= StatusFlagDownloaded;
      dropReported = true;
      if (!search.isEmpty()) newFlags |= StatusFlagHasDigitizedText;
    }
    if (const PelluxElement extra = protocol->responseChildForName(keyName(kPelluxProtocolParameter_extraProperties)))
      takeExtraProperties(extra, record, changes);
    if (const std::optional<QString> data =
            protocol->responseChildStringForName(keyName(kPelluxProtocolParameter_binaryData))) {
      const QByteArray bytes = PelluxProtocol::base64DecodeData(*data);
      if (!bytes.isEmpty())
        if (const std::optional<QString> path = context.store->storeImageData(bytes)) {
          Record image;
          P::setImagePath(*path, image);
          const QVariantMap imageValues = image.values();
          for (auto value = imageValues.cbegin(); value != imageValues.cend(); ++value)
            changes.insert(value.key(), value.value());
        }
    }
  }
  quint32 flags = record.statusFlags();
  if (dropReported) flags &= ~quint32(StatusFlagReported);
  changes.insert(P::key_localStatusFlag(), qlonglong(flags | newFlags));
  setUpdated(item, hasImageOrFields(record.values()) || hasImageOrFields(changes) ? QVariant(changes) : nullMarker());
}

}  // namespace

void getFilesData(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  beginWithRecords(result, context, records);
  Items items;
  for (const RecordSnapshot& record : records) {
    QVariantMap& item = items.add(record.live);
    getFileData(item, context, record.copy);
    // Has to run before the next add, which may invalidate the reference. Cards handed on here do
    // not depend on how later ones turn out.
    finishCard(item, context);
  }
  items.storeIn(result);
}

}  // namespace PelluxOperations
