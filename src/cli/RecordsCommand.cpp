#include "cli/RecordsCommand.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "base/VariantText.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

// The field types shown in the one-line listing: the person's name and the company.
const QString kNameField = QStringLiteral("1");
const QString kCompanyField = QStringLiteral("3");

QString recordLine(const Record& record) {
  const QVariantMap fields = record.value(PelluxFileObject::key_localDigitizedAttributes()).toMap();
  QStringList parts{record.string(PelluxFileObject::key_localFilename()),
                    record.string(PelluxFileObject::key_localStatus())};
  for (const QString& field : {kNameField, kCompanyField})
    if (!fields.value(field).toString().isEmpty()) parts << fields.value(field).toString();
  return parts.join(u'\t');
}

}  // namespace

int runListCommand(const QStringList& arguments) {
  const bool json = arguments == QStringList{QStringLiteral("--json")};
  if (!arguments.isEmpty() && !json) {
    Cli::error(QStringLiteral("usage: quillory-cli list [--json]"));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  if (json) {
    QJsonArray array;
    for (const RecordRef& record : session.app().arrangedRecords()) array.append(jsonFromVariant(record->values()));
    Cli::out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    return Cli::kSuccess;
  }
  for (const RecordRef& record : session.app().arrangedRecords()) Cli::out(recordLine(*record));
  return Cli::kSuccess;
}

int runImportCommand(const QStringList& arguments) {
  if (arguments.isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli import FILE..."));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  int status = Cli::kSuccess;
  for (const QString& path : arguments) {
    if (const std::optional<PelluxError> error = session.app().importImageFile(path)) {
      Cli::error(PelluxError::messageWithPelluxError(*error, true));
      status = Cli::kFailure;
      continue;
    }
    Cli::out(QStringLiteral("%1: %2").arg(path, recordLine(*session.app().records().last())));
  }
  return status;
}

int runRecoverCommand(const QStringList& arguments) {
  if (!arguments.isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli recover"));
    return Cli::kUsage;
  }
  CliSession session;
  // The answer to the offer to set an unreadable card list aside.
  session.terminal.answer = UserInterface::Button::Alternate;
  session.app().openRecordStore();
  if (session.app().store().loadState() == RecordStore::LoadState::Unreadable) return Cli::kFailure;
  Cli::out(QStringLiteral("The card list is readable; new cards can be saved."));
  return Cli::kSuccess;
}
