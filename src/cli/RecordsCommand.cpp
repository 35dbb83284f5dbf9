/*
 * Lists the cards, imports image files and recovers an unreadable card list. Listing and importing
 * share recordLine, so a new card is printed with the same columns as in the list. Each command
 * checks its arguments, then opens the cards; recover opens the store directly, since it must set
 * its answer first.
 */
#include "cli/RecordsCommand.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "app/CardListController.h"
#include "base/VariantText.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "records/PelluxFileObject.h"
#include "records/RecordSort.h"
#include "records/RecordStore.h"

namespace {

// The field types shown in the one-line listing: the person's name and the company.
const QString kNameField = QStringLiteral("1");
const QString kCompanyField = QStringLiteral("3");

// Tab-separated image name, status, person and company. An empty field leaves no column, so a card
// without a person's name has its company third.
QString recordLine(const Record& record) {
  QStringList parts{record.string(PelluxFileObject::key_localFilename()),
                    record.string(PelluxFileObject::key_localStatus())};
  for (const QString& field : {kNameField, kCompanyField})
    if (const QString text = record.valueIn(PelluxFileObject::key_localDigitizedAttributes(), field).toString();
        !text.isEmpty())
      parts << text;
  return parts.join(u'\t');
}

}  // namespace

int runListCommand(const QStringList& arguments) {
  QStringList rest = arguments;
  const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
  const bool kana = rest.removeAll(QStringLiteral("--kana")) > 0;
  static const QHash<QString, RecordSort::Key> keys{{QStringLiteral("name"), RecordSort::Key::Name},
                                                    {QStringLiteral("company"), RecordSort::Key::Company},
                                                    {QStringLiteral("time"), RecordSort::Key::Time}};
  std::optional<RecordSort::Key> sort;
  // The flags are already taken out, so exactly "--sort" and a known key may remain; what is left
  // over after this is an error.
  if (rest.size() == 2 && rest[0] == QLatin1String("--sort") && keys.contains(rest[1])) {
    sort = keys.value(rest[1]);
    rest.clear();
  }
  // --kana only changes how a sort compares, so it is refused without one.
  if (!rest.isEmpty() || (kana && !sort)) {
    Cli::error(QStringLiteral("usage: quillory-cli list [--json] [--sort name|company|time [--kana]]"));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  const RecordList cards = sort ? RecordSort::sorted(session.app().cardList().arrangedRecords(), *sort, kana)
                                : session.app().cardList().arrangedRecords();
  if (json) {
    QJsonArray array;
    for (const RecordRef& record : cards) array.append(jsonFromVariant(record->values()));
    // The indented JSON ends with a line break and out adds its own; trimming avoids an empty
    // line.
    Cli::out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    return Cli::kSuccess;
  }
  for (const RecordRef& record : cards) Cli::out(recordLine(*record));
  return Cli::kSuccess;
}

int runImportCommand(const QStringList& arguments) {
  QStringList paths = arguments;
  // Counts only as the first argument; further on, "--again" is taken as a file path.
  const bool again = !paths.isEmpty() && paths.first() == QLatin1String("--again");
  if (again) paths.removeFirst();
  if (paths.isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli import [--again] FILE..."));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  int status = Cli::kSuccess;
  using Repeated = CardListController::Repeated;
  for (const QString& path : paths) {
    int added = 0;
    const std::optional<PelluxError> error =
        session.app().cardList().importImageFile(path, &added, again ? Repeated::ImportAgain : Repeated::Skip);
    const RecordList& records = session.app().cardList().records();
    // The cards just added are the last ones of the list: with 10 records and 2 added, records 8
    // and 9 are printed. They are printed before the error check, so cards added ahead of a
    // failure still show.
    for (qsizetype i = records.size() - added; i < records.size(); ++i)
      Cli::out(QStringLiteral("%1: %2").arg(path, recordLine(*records[i])));
    if (error) {
      Cli::error(PelluxError::messageWithPelluxError(*error, true));
      // The loop goes on with the next file, and a later success does not reset the status.
      status = Cli::kFailure;
    } else {
      Cli::out(QStringLiteral("%1 %2 from %3").arg(added).arg(added == 1 ? "card" : "cards", path));
    }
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
  // Called after the answer is set, because the offer comes up while the store is being opened.
  session.app().cardList().openRecordStore();
  if (session.app().cardList().store().loadState() == RecordStore::LoadState::Unreadable) return Cli::kFailure;
  Cli::out(QStringLiteral("The card list is readable; new cards can be saved."));
  return Cli::kSuccess;
}
