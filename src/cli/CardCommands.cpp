#include "cli/CardCommands.h"

#include "base/Localization.h"
#include "cards/CardListCommands.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"

namespace {

using P = PelluxFileObject;

// The names a field goes by: its catalogue name (with and without its underscore) and its name in
// the window, in English and in Japanese.
QStringList namesOf(int type) {
  const QString catalogue = QLatin1String(FieldCatalogue::kCatalogueNames[size_t(type - 1)]);
  const QString shown = QLatin1String(FieldCatalogue::fieldName(type));
  return {catalogue, QString(catalogue).remove(u'_'), shown, Localization::localizedIn(QStringLiteral("ja"), shown)};
}

// The field a command names: its number (1 to 15) or one of its names, in any case.
std::optional<int> fieldNamed(const QString& name) {
  bool number = false;
  const int type = name.toInt(&number);
  if (number) return type >= 1 && type <= FieldCatalogue::kFieldCount ? std::optional(type) : std::nullopt;
  for (int candidate = 1; candidate <= FieldCatalogue::kFieldCount; ++candidate)
    for (const QString& known : namesOf(candidate))
      if (name.trimmed().compare(known, Qt::CaseInsensitive) == 0) return candidate;
  return std::nullopt;
}

// Every field with the names it is known by, a line each, for the user who named none of them.
QString acceptedFieldNames() {
  QStringList lines;
  for (int type = 1; type <= FieldCatalogue::kFieldCount; ++type) {
    QStringList names = namesOf(type);
    names.removeDuplicates();
    lines << QStringLiteral("  %1  %2").arg(type, 2).arg(names.join(QStringLiteral(", ")));
  }
  return lines.join(u'\n');
}

// Opens the cards and selects those named, as the window's selection; false when one is not a card.
bool selectCards(CliSession& session, const QStringList& names) {
  if (!session.openCards()) return false;
  const std::optional<RecordList> cards = session.cardsNamed(names);
  if (!cards) return false;
  session.terminal.selection = *cards;
  return true;
}

int usage(const char* text) {
  Cli::error(QLatin1String(text));
  return Cli::kUsage;
}

}  // namespace

int runShowCommand(const QStringList& arguments) {
  if (arguments.size() != 1) return usage("usage: quillory-cli show CARD");
  CliSession session;
  if (!selectCards(session, arguments)) return Cli::kFailure;
  const Record& card = *session.terminal.selection.first();
  const FieldCatalogue::Fields fields(card.value(P::key_localDigitizedAttributes()).toMap());
  Cli::out(card.string(P::key_localFilename()) + QStringLiteral("\t") + card.string(P::key_localStatus()));
  for (int type = 1; type <= FieldCatalogue::kFieldCount; ++type)
    if (fields.has(type))
      Cli::out(QLatin1String(FieldCatalogue::fieldName(type)) + QStringLiteral(": ") + fields.text(type));
  return Cli::kSuccess;
}

int runEditCommand(const QStringList& arguments) {
  if (arguments.size() != 3) return usage("usage: quillory-cli edit CARD FIELD TEXT   (FIELD: 1 to 15 or its name)");
  const std::optional<int> type = fieldNamed(arguments[1]);
  if (!type) {
    Cli::error(QStringLiteral("No field is named \"%1\". A field is named by its number or one of its names:\n%2")
                   .arg(arguments[1], acceptedFieldNames()));
    return Cli::kUsage;
  }
  CliSession session;
  if (!selectCards(session, {arguments[0]})) return Cli::kFailure;
  if (!session.application.cards().editSelectedField(*type, arguments[2])) {
    Cli::error(session.app().progress().statusMessage());
    return Cli::kFailure;
  }
  return Cli::kSuccess;
}

int runDeleteCommand(const QStringList& arguments) {
  QStringList names = arguments;
  const bool even = names.removeAll(QStringLiteral("--even-if-on-service")) > 0;
  if (names.isEmpty()) return usage("usage: quillory-cli delete [--even-if-on-service] CARD...");
  CliSession session;
  if (!selectCards(session, names)) return Cli::kFailure;
  const bool deleted = session.application.cards().deleteSelected(even, NoticeTarget::StatusLine);
  Cli::out(session.app().progress().statusMessage());
  return deleted ? Cli::kSuccess : Cli::kFailure;
}

int runRotateCommand(const QStringList& arguments) {
  bool number = false;
  const int degrees = arguments.value(1).toInt(&number);
  if (arguments.size() != 2 || !number) return usage("usage: quillory-cli rotate CARD DEGREES   (clockwise, e.g. 90)");
  CliSession session;
  if (!selectCards(session, {arguments[0]})) return Cli::kFailure;
  session.app().collaborators().cards->rotateImageHit(Sender{degrees});
  Cli::out(QString::number(session.terminal.selection.first()->value(P::key_localImageRotation()).toLongLong()));
  return Cli::kSuccess;
}

int runCopyCommand(const QStringList& arguments) {
  if (arguments.isEmpty()) return usage("usage: quillory-cli copy CARD...");
  CliSession session;
  if (!selectCards(session, arguments)) return Cli::kFailure;
  session.app().collaborators().cards->copyHit(Sender{});
  return Cli::kSuccess;
}
