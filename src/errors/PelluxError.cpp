/*
 * Errors are built as a domain, a code and a map of details, then turned into text for people and
 * for the log. The specific factories choose a message, add their own details and hand over to
 * pelluxErrorWithCode, which alone settles the message and cause entries. Causes are variants that
 * may hold another PelluxError, a CaughtException or something else. The readers at the end take
 * the same map apart again, so a detail must be stored under the key and type they look for.
 */
#include "errors/PelluxError.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "errors/CaughtException.h"

namespace {

// "%@" of an error shows its description and of an exception its reason.
[[maybe_unused]] const bool kConvertersRegistered = [] {
  // This runs during static initialisation, as the initialiser of a constant nobody reads. Without
  // the converters, a variant holding either type could not be turned into a string through
  // QVariant.
  QMetaType::registerConverter<PelluxError, QString>(&PelluxError::description);
  QMetaType::registerConverter<CaughtException, QString>([](const CaughtException& e) { return e.reason; });
  return true;
}();

constexpr qint32 kResultNoSuchAccount = 102;

template <typename T>
bool holds(const QVariant& value) {
  // The stored type must match exactly; a value that could merely be converted to T does not
  // count.
  return value.metaType() == QMetaType::fromType<T>();
}

bool isInteger(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

std::optional<QString> messageOfCause(const QVariant& cause) {
  if (holds<PelluxError>(cause)) {
    const PelluxError error = cause.value<PelluxError>();
    // Testing for the key tells a missing message from an empty one, which message() would both
    // return as an empty string.
    if (error.userInfo().contains(QLatin1String(kPelluxError_UserInfoKey_Message))) return error.message();
    return std::nullopt;
  }
  if (holds<CaughtException>(cause)) return cause.value<CaughtException>().reason;
  return std::nullopt;
}

}  // namespace

QString PelluxError::message() const { return userInfoValue(kPelluxError_UserInfoKey_Message).toString(); }

QList<PelluxError> PelluxError::failedRecordErrors() const {
  return userInfoValue(kPelluxError_UserInfoKey_FailedOnSomeRecords_Errors).value<QList<PelluxError>>();
}

QString PelluxError::description() const {
  QStringList entries;
  // The map iterates in key order, so the same details are printed in the same order. The message
  // is skipped because it already stands in quotes before them.
  for (auto it = userInfo_.cbegin(); it != userInfo_.cend(); ++it) {
    if (it.key() == QLatin1String(kPelluxError_UserInfoKey_Message)) continue;
    QString key = it.key();
    key.remove(QStringLiteral("com.tarvo.quillory.errorinfo."));
    const QVariant& value = it.value();
    const bool isErrorList = value.metaType() == QMetaType::fromType<QList<PelluxError>>();
    QString text;
    if (isErrorList) {
      QStringList parts;
      // Each listed error is described in full, so errors nested in lists are written out
      // recursively.
      for (const PelluxError& error : value.value<QList<PelluxError>>()) parts << error.description();
      text = QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    } else {
      text = textOf(value);
    }
    entries << key + QStringLiteral("=") + text;
  }
  // The message is filled in last, so a "%1" inside it is not mistaken for a placeholder.
  QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain_).arg(code_).arg(message());
  if (!entries.isEmpty()) text += QStringLiteral(" UserInfo={") + entries.join(QStringLiteral(", ")) + u'}';
  return text;
}

bool PelluxError::operator==(const PelluxError& other) const {
  return code_ == other.code_ && domain_ == other.domain_ && userInfo_ == other.userInfo_;
}

PelluxError PelluxError::pelluxErrorWithCode(qint64 code, const std::optional<QString>& message, const QVariant& cause,
                                             const QVariantMap& userInfo) {
  // An explicit message wins, even an empty one; otherwise the cause's own is borrowed. If neither
  // exists, the error carries no message entry.
  const std::optional<QString> text = message ? message : messageOfCause(cause);
  PelluxError error;
  error.domain_ = QLatin1String(kPelluxError_Domain);
  error.code_ = code;
  error.userInfo_ = userInfo;
  // Both entries are cleared first so that the arguments decide them: a message or cause left in
  // the caller's map does not slip through when the argument is absent.
  error.userInfo_.remove(QLatin1String(kPelluxError_UserInfoKey_Message));
  error.userInfo_.remove(QLatin1String(kPelluxError_UserInfoKey_Cause));
  if (text) error.userInfo_.insert(QLatin1String(kPelluxError_UserInfoKey_Message), *text);
  if (cause.isValid()) error.userInfo_.insert(QLatin1String(kPelluxError_UserInfoKey_Cause), cause);
  return error;
}

PelluxError PelluxError::pelluxErrorWithSystemFunction(const QString& function, quint64 returnCode,
                                                       const std::optional<QString>& message,
                                                       const QVariantMap& userInfo) {
  QVariantMap info = userInfo;
  // These inserts replace entries the caller passed under the same keys.
  info.insert(QLatin1String(kPelluxError_UserInfoKey_SystemReturnCode), qulonglong(returnCode));
  info.insert(QLatin1String(kPelluxError_UserInfoKey_SystemFailedFunction), function);
  const QString text = message ? *message
                               : formatted(localized(QStringLiteral("System error: %@ failed: %ld(%lx).")), function,
                                           qulonglong(returnCode), qulonglong(returnCode));
  // The empty braces make an invalid variant, so no cause entry is stored.
  return pelluxErrorWithCode(kPelluxError_Code_System, text, {}, info);
}

PelluxError PelluxError::pelluxErrorWithFilePath(const QString& path, const std::optional<QString>& message,
                                                 const QVariant& cause, const QVariantMap& userInfo) {
  QVariantMap info = userInfo;
  info.insert(QLatin1String(kPelluxError_UserInfoKey_FileAccessFaildPath), path);
  // Text is set in either case, so the cause's message is not borrowed; messageWithPelluxError
  // adds it in brackets when the message does not already end with it.
  const QString text = message ? *message : formatted(localized(QStringLiteral("Failed to access %@.")), path);
  return pelluxErrorWithCode(kPelluxError_Code_FileAccess, text, cause, info);
}

PelluxError PelluxError::pelluxErrorNoTargetRecord() {
  return pelluxErrorWithCode(kPelluxError_Code_NoTargetRecord, localized(QStringLiteral("No item for command.")));
}

std::optional<PelluxError> PelluxError::pelluxErrorFailedOnSomeRecords(qint64 failed, qint64 tried,
                                                                       const QList<PelluxError>& errors) {
  QString text;
  // No failure means no error. A negative count of failures means the number is unknown, and a
  // negative number tried means the total is unknown. Both are tested before the counts are
  // compared, since 2 failures with a total of -1 would otherwise read as all having failed. Thus
  // 3 of 10 names both numbers, 1 of 1 gives the singular text and 4 of 4 gives "all".
  if (failed == 0) return std::nullopt;
  if (failed < 0)
    text = localized(QStringLiteral("Command failed on some of the items."));
  else if (tried < 0)
    text = formatted(localized(QStringLiteral("Command failed on %d of the items.")), failed);
  else if (failed < tried)
    text = formatted(localized(QStringLiteral("Command failed on %1$d of the %2$d items.")), failed, tried);
  else if (failed == 1)
    text = localized(QStringLiteral("Command failed on the item."));
  else
    text = localized(QStringLiteral("Command failed on all the items."));
  QVariantMap info;
  info.insert(QLatin1String(kPelluxError_UserInfoKey_FailedOnSomeRecords_Errors), QVariant::fromValue(errors));
  // A single error also becomes the cause, so its message appears even in single-line text. With
  // several, none is singled out and they are found only in the list.
  const QVariant cause = errors.size() == 1 ? QVariant::fromValue(errors.first()) : QVariant();
  return pelluxErrorWithCode(kPelluxError_Code_FailedOnSomeRecords, text, cause, info);
}

std::optional<PelluxError> PelluxError::pelluxErrorUnlockableOnSomeRecords(qint64 locked, qint64 tried) {
  QString text;
  // Zero and negative counts mean the same as in pelluxErrorFailedOnSomeRecords, but one item out
  // of one has no wording of its own and counts as all.
  if (locked == 0) return std::nullopt;
  if (locked < 0)
    text = localized(QStringLiteral("Some of the items are in progress."));
  else if (tried < 0)
    text = formatted(localized(QStringLiteral("%d of the items are in progress.")), locked);
  else if (locked < tried)
    text = formatted(localized(QStringLiteral("%1$d of the %2$d items are in progress.")), locked, tried);
  else
    text = localized(QStringLiteral("All the items are in progress."));
  return pelluxErrorWithCode(kPelluxError_Code_UnlockableOnSomeRecords, text);
}

std::optional<PelluxError> PelluxError::pelluxErrorForResultValue(qint32 result) {
  if (result == 0) return std::nullopt;
  const QString prefix = QLatin1String(_PELLUX_ERROR_PREFIX);
  const QString translation = localized(prefix + QString::number(result));
  QString text;
  // The key is the prefix followed by the number. A lookup that still starts with the prefix is
  // taken as having no translation, and the general text with the number is used instead.
  if (translation.startsWith(prefix))
    text = formatted(localized(QStringLiteral("PELLUX responded error: %d.")), result);
  else if (translation.contains(QStringLiteral("%d")))
    text = formatted(translation, result);
  else
    text = translation;
  QVariantMap info;
  // The number is stored as an integer, the type pelluxErrorCodeWithError insists on when it reads
  // it back.
  info.insert(QLatin1String(kPelluxError_UserInfoKey_PelluxResponse), result);
  return pelluxErrorWithCode(kPelluxError_Code_Pellux, text, {}, info);
}

PelluxError PelluxError::pelluxErrorWithPelluxResponseLackedParameter(const QString& parameter) {
  QVariantMap info;
  info.insert(QLatin1String(kPelluxError_UserInfoKey_PelluxLackedParameter), parameter);
  const QString text =
      formatted(localized(QStringLiteral("PELLUX response does not have required parameter: %@.")), parameter);
  // This shares its code with errors made from a result value but stores no response number, so
  // pelluxErrorCodeWithError gives -1 for it unless one is added.
  return pelluxErrorWithCode(kPelluxError_Code_Pellux, text, {}, info);
}

PelluxError PelluxError::pelluxErrorWithTS860(const TS860DriverStatus& driver, qint32 returnCode,
                                              const QString& function) {
  QString systemFunction;
  // The system error is read before checkConnected is called further down, so the details describe
  // the state before that call.
  const quint64 systemValue = driver.lastError(&systemFunction);
  QVariantMap info;
  info.insert(QLatin1String(kPelluxError_UserInfoKey_TS860ReturnCode), returnCode);
  info.insert(QLatin1String(kPelluxError_UserInfoKey_TS860FailedFunction), function);
  info.insert(QLatin1String(kPelluxError_UserInfoKey_SystemReturnCode), qulonglong(systemValue));
  info.insert(QLatin1String(kPelluxError_UserInfoKey_SystemFailedFunction), systemFunction);
  // The connection is tested only when there is a scanner; without one it is not reported as lost.
  // When it is lost the text leaves out the numbers, but the details still hold them.
  const bool lost = driver.hasScanner() && driver.checkConnected() != 0;
  info.insert(QLatin1String(kPelluxError_UserInfoKey_TS860ConnectionMayBeLost), lost);
  const QString text =
      lost ? localized(QStringLiteral("Scanner access failed: connection lost."))
           : formatted(localized(QStringLiteral("Scanner access failed: %1$@ = %2$d(%3$x) / %4$s = %5ld(%6$lx).")),
                       function, returnCode, returnCode, systemFunction, qulonglong(systemValue),
                       qulonglong(systemValue));
  return pelluxErrorWithCode(kPelluxError_Code_Ts860, text, {}, info);
}

qint32 PelluxError::pelluxErrorCodeWithError(const PelluxError& error) {
  const QVariant result = error.userInfoValue(kPelluxError_UserInfoKey_PelluxResponse);
  // The answer is -1 for errors of another code and for a response that is absent or not an
  // integer, such as a number kept as a string.
  if (error.code() != kPelluxError_Code_Pellux || !isInteger(result)) return -1;
  return result.toInt();
}

std::optional<QString> PelluxError::accountStatusError(const PelluxError& error) {
  if (pelluxErrorCodeWithError(error) != kResultNoSuchAccount) return std::nullopt;
  return QStringLiteral("NO_SUCH_ACCOUNT");
}

QString textOfCause(const QVariant& cause) {
  // An error used as a cause shows only its message, not the full description that the string
  // converter would give.
  if (holds<PelluxError>(cause)) return cause.value<PelluxError>().message();
  if (holds<CaughtException>(cause)) return cause.value<CaughtException>().reason;
  return textOf(cause);
}

namespace {

// Whether the message already ends by telling its cause: an error made from its cause alone, or a
// message such as "card.jpg: <cause>" that names what failed and quotes why.
bool endsWithCause(const QString& message, const QString& cause) {
  if (!message.endsWith(cause)) return false;
  // The character just before the cause must not be a letter or digit, so that a cause is not
  // found inside a word. In "card.jpg: disk full" with the cause "disk full", it is index 19 - 9 -
  // 1 = 9, a space, so the cause counts as told. In "unable" with the cause "able", it is "n", so
  // it does not. When both texts are equal the index is -1, which also counts.
  const qsizetype before = message.size() - cause.size() - 1;
  return before < 0 || !message.at(before).isLetterOrNumber();
}

}  // namespace

QString PelluxError::messageWithPelluxError(const PelluxError& error, bool singleLine) {
  QString text = error.message();
  const QVariant cause = error.cause();
  const QString causeText = cause.isValid() ? textOfCause(cause) : QString();
  // An empty cause must be ruled out first, or a message could gain a bare pair of brackets.
  if (!causeText.isEmpty() && !endsWithCause(text, causeText)) text += formatted(QStringLiteral(" [%@]"), causeText);
  if (singleLine) return text;
  for (const PelluxError& failure : error.failedRecordErrors()) {
    // A failure already shown as the cause would otherwise be told twice, as happens with the
    // single error of pelluxErrorFailedOnSomeRecords. The comparison is by text, so other failures
    // with the same message are skipped too.
    if (cause.isValid() && failure.message() == causeText) continue;
    text += formatted(QStringLiteral("\n\t%@"), failure.message());
  }
  return text;
}

void logPelluxError(const PelluxError& error) {
  // The entry holds the readable message first, on the single-line path that leaves out the list
  // of failures, and then the error itself as a variant for its detailed form.
  systemLog(formatted(QStringLiteral("ERROR: %@: %@"), PelluxError::messageWithPelluxError(error, true),
                      QVariant::fromValue(error)));
}
