/*
 * Runs the subcommands that show, change, group and merge cards, with the terminal in place of the
 * window. Arguments are checked before a CliSession is built, so that a mistyped command ends with
 * kUsage and no card list opened. The commands that take card names go through selectCards, which
 * fills session.terminal.selection; the calls that act on the cards come after it. A merge also
 * builds a CardMerge::Choice from the defaults and the --take options, while its undo finds the
 * cards itself.
 */
#include "cli/CardCommands.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "base/Localization.h"
#include "cards/CardListCommands.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "duplicates/DuplicateFinder.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"

namespace {

using P = PelluxFileObject;

// The names a field goes by: its catalogue name (with and without its underscore) and its name in
// the window, in English and in Japanese.
QStringList namesOf(int type) {
  // Field types count from 1 and the table from 0, so type 1 reads entry 0; the type must lie
  // within 1 to kFieldCount.
  const QString catalogue = QLatin1String(FieldCatalogue::kCatalogueNames[size_t(type - 1)]);
  const QString shown = QLatin1String(FieldCatalogue::fieldName(type));
  return {catalogue, QString(catalogue).remove(u'_'), shown, Localization::localizedIn(QStringLiteral("ja"), shown)};
}

// The field a command names: its number (1 to 15) or one of its names, in any case.
std::optional<int> fieldNamed(const QString& name) {
  bool number = false;
  const int type = name.toInt(&number);
  // Text that reads as a number is settled here and not tried as a name: "3" is field 3, while "0"
  // and "16" are no field.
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
    // A catalogue name with no underscore comes twice out of namesOf, and would be listed twice.
    names.removeDuplicates();
    lines << QStringLiteral("  %1  %2").arg(type, 2).arg(names.join(QStringLiteral(", ")));
  }
  return lines.join(u'\n');
}

// Opens the cards and selects those named, as the window's selection; false when one is not a card.
bool selectCards(CliSession& session, const QStringList& names) {
  if (!session.openCards()) return false;
  const std::optional<RecordList> cards = session.cardsNamed(names);
  // Both failures leave the selection as it was, and their reason is already printed, so callers
  // just return kFailure.
  if (!cards) return false;
  session.terminal.selection = *cards;
  return true;
}

// Returns the exit status as well, so that a command can print its usage and end in one statement.
int usage(const char* text) {
  Cli::error(QLatin1String(text));
  return Cli::kUsage;
}

}  // namespace

int runShowCommand(const QStringList& arguments) {
  if (arguments.size() != 1) return usage("usage: quillory-cli show CARD");
  CliSession session;
  if (!selectCards(session, arguments)) return Cli::kFailure;
  // The one argument was found as a card, so the selection has a first entry.
  const Record& card = *session.terminal.selection.first();
  const FieldCatalogue::Fields fields(card);
  Cli::out(card.string(P::key_localFilename()) + QStringLiteral("\t") + card.string(P::key_localStatus()));
  for (int type = 1; type <= FieldCatalogue::kFieldCount; ++type)
    if (fields.has(type))
      Cli::out(QLatin1String(FieldCatalogue::fieldName(type)) + QStringLiteral(": ") + fields.text(type));
  return Cli::kSuccess;
}

int runEditCommand(const QStringList& arguments) {
  if (arguments.size() != 3) return usage("usage: quillory-cli edit CARD FIELD TEXT   (FIELD: 1 to 15 or its name)");
  // The field is looked up before the session is built, so a wrong name is answered without
  // opening the cards.
  const std::optional<int> type = fieldNamed(arguments[1]);
  if (!type) {
    // Both texts go in with one arg call, so a "%2" within the name the user typed is not taken
    // for the place of the list.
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
  // The option may stand anywhere among the names; it is taken out so that it is not looked up as
  // a card.
  const bool even = names.removeAll(QStringLiteral("--even-if-on-service")) > 0;
  if (names.isEmpty()) return usage("usage: quillory-cli delete [--even-if-on-service] CARD...");
  CliSession session;
  if (!selectCards(session, names)) return Cli::kFailure;
  // The notice is sent to the status line, from where the next line reads it back to print it.
  const bool deleted = session.application.cards().deleteSelected(even, NoticeTarget::StatusLine);
  Cli::outcome(session.app().progress().statusMessage(), deleted);
  return deleted ? Cli::kSuccess : Cli::kFailure;
}

int runRotateCommand(const QStringList& arguments) {
  bool number = false;
  // value(1) gives an empty string when there is no second argument, so the conversion just fails
  // and the check below can come after it.
  const int degrees = arguments.value(1).toInt(&number);
  if (arguments.size() != 2 || !number) return usage("usage: quillory-cli rotate CARD DEGREES   (clockwise, e.g. 90)");
  CliSession session;
  if (!selectCards(session, {arguments[0]})) return Cli::kFailure;
  session.app().collaborators().cards->rotateImageHit(Sender{degrees});
  const Record& card = *session.terminal.selection.first();
  // The remainder keeps the sign of a negative number, hence the second step: -90 stays -90, plus
  // 360 is 270, and 270 is the result; 450 gives 90, plus 360 is 450, and again 90. The value is
  // read after the turn, so it is the card's whole rotation and not just this command's.
  const int turned = int(((card.value(P::key_localImageRotation()).toLongLong() % 360) + 360) % 360);
  Cli::out(QStringLiteral("%1: the image turned %2° %3; it now shows %4° clockwise from the scan.")
               .arg(card.string(P::key_localFilename()))
               .arg(std::abs(degrees))
               .arg(QLatin1String(degrees < 0 ? "counter-clockwise" : "clockwise"))
               .arg(turned));
  return Cli::kSuccess;
}

int runCopyCommand(const QStringList& arguments) {
  if (arguments.isEmpty()) return usage("usage: quillory-cli copy CARD...");
  CliSession session;
  if (!selectCards(session, arguments)) return Cli::kFailure;
  session.app().collaborators().cards->copyHit(Sender{});
  return Cli::kSuccess;
}

int runDuplicatesCommand(const QStringList& arguments) {
  const bool json = arguments == QStringList{QStringLiteral("--json")};
  if (!json && !arguments.isEmpty()) return usage("usage: quillory-cli duplicates [--json]");
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  const std::vector<DuplicateFinder::Card> cards = DuplicateFinder::cardsOf(session.app().cardList().records());
  // The groups hold indices into this very vector, so it must stay unchanged until they are
  // printed.
  const std::vector<DuplicateFinder::Group> groups = DuplicateFinder::findGroups(cards);
  if (json) {
    // One array of image names for each group; with no groups the output is an empty array, not
    // the sentence the plain listing prints.
    QJsonArray list;
    for (const DuplicateFinder::Group& group : groups) {
      QJsonArray names;
      for (const int card : group.cards) names.append(cards[size_t(card)].name);
      list.append(names);
    }
    Cli::out(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    return Cli::kSuccess;
  }
  if (groups.empty()) Cli::out(QStringLiteral("No two cards are of one person."));
  for (size_t i = 0; i < groups.size(); ++i) {
    Cli::out(QStringLiteral("%1. %2").arg(i + 1).arg(groups[i].reasons.join(QStringLiteral(", "))));
    for (const int index : groups[i].cards) {
      const DuplicateFinder::Card& card = cards[size_t(index)];
      Cli::out(QStringLiteral("   %1\t%2\t%3")
                   .arg(card.name, card.fields[FieldCatalogue::Name], card.fields[FieldCatalogue::CompanyName]));
    }
  }
  return Cli::kSuccess;
}

namespace {

// A merge as it was typed: cards are still image names here, since no card list is open yet.
struct MergeRequest {
  QStringList cards;
  QString kept;
  QList<std::pair<int, QString>> takes;  // field type, the card whose value it takes
};

// Reads the options in any order, using up its own copy of the arguments. An option that lacks its
// value falls through to the "--" branch and is refused; of several --keep, the last counts.
std::optional<MergeRequest> mergeRequest(QStringList arguments) {
  MergeRequest request;
  while (!arguments.isEmpty()) {
    const QString argument = arguments.takeFirst();
    if (argument == QLatin1String("--keep") && !arguments.isEmpty()) {
      request.kept = arguments.takeFirst();
    } else if (argument == QLatin1String("--take") && !arguments.isEmpty()) {
      const QString take = arguments.takeFirst();
      const std::optional<int> type = fieldNamed(take.section(u'=', 0, 0));
      // Without "=", section would return the whole text as the field, so "3" alone would pass as
      // field 3 with an empty card name.
      if (!type || !take.contains(u'=')) return std::nullopt;
      // Splits at the first "=" only, so a card name may hold one: "3=a=b.jpg" is field 3 from
      // card "a=b.jpg".
      request.takes.append({*type, take.section(u'=', 1)});
    } else if (argument.startsWith(QLatin1String("--"))) {
      return std::nullopt;
    } else {
      request.cards.append(argument);
    }
  }
  const bool named = std::all_of(request.takes.begin(), request.takes.end(),
                                 [&request](const auto& take) { return request.cards.contains(take.second); });
  // A merge needs two different cards, and the kept card and each --take card must be among them.
  // "a.jpg a.jpg" passes the size check but loses one name as a duplicate, and is refused.
  if (request.cards.size() < 2 || request.cards.removeDuplicates() > 0 || !named ||
      (!request.kept.isEmpty() && !request.cards.contains(request.kept)))
    return std::nullopt;
  return request;
}

// Null when no card has the name; defaultChoice takes a null kept card to mean the newest, which
// is how a merge without --keep gets its kept card.
RecordRef cardNamed(const RecordList& cards, const QString& name) {
  for (const RecordRef& card : cards)
    if (card->string(P::key_localFilename()) == name) return card;
  return nullptr;
}

int undoMerge() {
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  const RecordRef kept = CardMerge::latestMerge(session.app().cardList().records());
  QStringList merged;
  // The names are collected before the undo: after it, the latest merge is an earlier one or none.
  // With no merge to undo, kept is null and the list stays empty.
  for (const RecordRef& card : kept ? CardMerge::latestMerged(*kept, session.app().cardList().records()) : RecordList())
    merged << card->string(P::key_localFilename());
  if (!session.application.cards().undoLatestMerge(NoticeTarget::Window)) return Cli::kFailure;
  Cli::out(QStringLiteral("Undid the merge into %1: %2 are cards of their own again.")
               .arg(kept->string(P::key_localFilename()), merged.join(QStringLiteral(", "))));
  return Cli::kSuccess;
}

}  // namespace

int runMergeCommand(const QStringList& arguments) {
  // Only "--undo" alone undoes; beside other arguments it reaches mergeRequest, which refuses it
  // as an unknown option.
  if (arguments == QStringList{QStringLiteral("--undo")}) return undoMerge();
  const std::optional<MergeRequest> request = mergeRequest(arguments);
  if (!request)
    return usage(
        "usage: quillory-cli merge [--keep CARD] [--take FIELD=CARD]... CARD CARD... | merge --undo\n"
        "   (the cards are named as quillory-cli list and duplicates print them; FIELD: 1 to 15 or its name)");
  CliSession session;
  if (!selectCards(session, request->cards)) return Cli::kFailure;
  const RecordList cards = session.terminal.selection;
  // A card already merged into another is refused before anything changes, and the message names
  // the card that holds it.
  if (const auto merged =
          std::find_if(cards.begin(), cards.end(), [](const RecordRef& c) { return P::isMergedAway(*c); });
      merged != cards.end()) {
    Cli::error(QStringLiteral("%1 is merged into %2 already; \"quillory-cli merge --undo\" undoes the latest merge.")
                   .arg((*merged)->string(P::key_localFilename()), (*merged)->string(P::key_localMergedInto())));
    return Cli::kFailure;
  }
  CardMerge::Choice choice = CardMerge::defaultChoice(cards, cardNamed(cards, request->kept));
  for (const auto& [type, from] : request->takes) {
    const RecordRef card = cardNamed(cards, from);
    // A field absent from valueFrom keeps the kept card's own value, so taking from the kept card
    // means dropping the entry the default may have set. Takes are applied in order, so the last
    // one for a field wins.
    if (card == choice.kept)
      choice.valueFrom.remove(type);
    else
      choice.valueFrom.insert(type, card);
  }
  if (!session.application.cards().mergeCards(choice, NoticeTarget::Window)) return Cli::kFailure;
  QStringList others;
  for (const RecordRef& card : choice.others) others << card->string(P::key_localFilename());
  Cli::out(QStringLiteral("Merged %1 into %2; \"quillory-cli merge --undo\" undoes it.")
               .arg(others.join(QStringLiteral(", ")), choice.kept->string(P::key_localFilename())));
  return Cli::kSuccess;
}
