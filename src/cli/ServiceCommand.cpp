/*
 * Carries out one operation on the card service and prints a line for each card concerned. The
 * arguments become a Request, its card names are looked up through the session, and an upload or
 * download without names takes the cards waiting for it. start hands the work to ServiceCommands,
 * a local event loop runs until operationEnded delivers the outcome, and printOutcome turns that
 * into lines and a verdict. The card list and a logged-in account have to be there before the work
 * is started.
 */
#include "cli/ServiceCommand.h"

#include <QEventLoop>

#include "app/CardListController.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "records/PelluxFileObject.h"
#include "service/PelluxAccount.h"
#include "sync/ServiceCommands.h"

namespace {

using P = PelluxFileObject;

const char kUsage[] =
    "usage: quillory-cli service upload [CARD...] | list [--filter accepted|ocring|committed|rejected|removed|"
    "all_with_removed] | download [CARD...] | delete CARD... | report CARD --wrong N,N... | rework CARD --wrong "
    "N,N...";
const QStringList kFilters{QStringLiteral("accepted"), QStringLiteral("ocring"),  QStringLiteral("committed"),
                           QStringLiteral("rejected"), QStringLiteral("removed"), QStringLiteral("all_with_removed")};

// One parsed command. cards stays empty for list, and for an upload or download without names;
// filter is set by list alone, wrongFields by report and rework.
struct Request {
  QString operation;
  QStringList cards;  // image names
  std::optional<QString> filter;
  QVariantList wrongFields;
};

// The field types after --wrong ("1,13"); none when one is not a field type.
std::optional<QVariantList> fieldTypes(const QString& list) {
  // One bad part refuses the whole list: "1,16" is out of range, and "1,,13" has an empty part,
  // which split() keeps and toInt() fails on. "1, 13" passes because the parts are trimmed.
  QVariantList types;
  for (const QString& part : list.split(u',')) {
    bool number = false;
    const int type = part.trimmed().toInt(&number);
    if (!number || type < 1 || type > 15) return std::nullopt;
    types.append(type);
  }
  return types;
}

// Checks the form of the arguments alone, before a session exists; whether the named cards exist
// is found out later by cardsNamed.
std::optional<Request> parse(QStringList arguments) {
  if (arguments.isEmpty()) return std::nullopt;
  Request request{arguments.takeFirst(), {}, {}, {}};
  const QString& operation = request.operation;
  if (operation == QLatin1String("list")) {
    if (arguments.isEmpty()) return request;
    if (arguments.size() != 2 || arguments[0] != QLatin1String("--filter") || !kFilters.contains(arguments[1]))
      return std::nullopt;
    request.filter = arguments[1];
    return request;
  }
  if (operation == QLatin1String("report") || operation == QLatin1String("rework")) {
    if (arguments.size() != 3 || arguments[1] != QLatin1String("--wrong")) return std::nullopt;
    const std::optional<QVariantList> wrong = fieldTypes(arguments[2]);
    if (!wrong) return std::nullopt;
    request.cards = {arguments[0]};
    request.wrongFields = *wrong;
    return request;
  }
  // A delete must name its cards. An upload or download may leave them out, and the empty list
  // then makes runServiceCommand choose the waiting ones.
  const bool named = operation == QLatin1String("delete");
  if (!named && operation != QLatin1String("upload") && operation != QLatin1String("download")) return std::nullopt;
  if (named && arguments.isEmpty()) return std::nullopt;
  request.cards = arguments;
  return request;
}

// The cards an operation takes when none are named: those waiting for it.
RecordList waitingCards(const RecordList& records, const QString& operation) {
  // parse lets no operation but upload, download and list come without names, and list does not
  // get here, so whatever is not upload is treated as download. For an upload, a card flagged both
  // Uploading and Uploaded is left out; for a download, one that is Digitized and already
  // Downloaded.
  RecordList cards;
  for (const RecordRef& record : records) {
    const quint32 flags = record->statusFlags();
    const bool waiting = operation == QLatin1String("upload")
                             ? (flags & StatusFlagUploading) && !(flags & StatusFlagUploaded)
                             : (flags & StatusFlagDigitized) && !(flags & StatusFlagDownloaded);
    if (waiting) cards.append(record);
  }
  return cards;
}

QString cardLine(const Record& record, const std::optional<PelluxError>& error) {
  // A card without a local file name is shown by its file ID instead. The second column is the
  // error if there is one, else the card's local status.
  const QString name = record.string(P::key_localFilename()).isEmpty() ? record.string(P::key_fileID())
                                                                       : record.string(P::key_localFilename());
  return name + u'\t' + (error ? QStringLiteral("failed: ") + error->message() : record.string(P::key_localStatus()));
}

// On false the caller prints the status message and does not wait. parse has admitted six
// operations, so the last line is reached by report and rework, which name exactly one card;
// first() relies on that card being in the list.
bool start(ServiceCommands& commands, const Request& request, const RecordList& cards) {
  const QString& operation = request.operation;
  if (operation == QLatin1String("upload")) return commands.work().uploadFiles(cards, false);
  if (operation == QLatin1String("list")) return commands.work().getFileList(request.filter, false);
  if (operation == QLatin1String("download")) return commands.work().getFilesData(cards, false);
  if (operation == QLatin1String("delete")) return commands.work().deleteFiles(cards, false);
  return commands.work().reUploadFile(cards.first(), request.wrongFields, operation == QLatin1String("rework"), false);
}

// One line per card: the outcome of each card the operation took, or for the file list each card
// the service listed.
bool printOutcome(const ServiceOutcome& outcome) {
  // Once true, failed stays true, but the loop goes on so that the remaining cards get their
  // lines. An item counts as failed if it has an error or lacks "updated": with three items, one
  // of them lacking it, three lines are printed and the result is false.
  bool failed = outcome.error.has_value();
  for (const QVariant& entry : outcome.items) {
    const QVariantMap item = entry.toMap();
    const QVariant error = item.value(QStringLiteral("error"));
    const std::optional<PelluxError> failure =
        error.isValid() ? std::optional(error.value<PelluxError>()) : std::nullopt;
    failed = failed || failure || !item.contains(QStringLiteral("updated"));
    Cli::out(cardLine(*item.value(QStringLiteral("source")).value<RecordRef>(), failure));
  }
  if (outcome.items.isEmpty())
    for (const RecordRef& card : outcome.cards) Cli::out(cardLine(*card, std::nullopt));
  return !failed;
}

}  // namespace

int runServiceCommand(const QStringList& arguments) {
  const std::optional<Request> request = parse(arguments);
  if (!request) {
    Cli::error(QLatin1String(kUsage));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  session.loadAccount();
  if (!session.app().accountState().hasPelluxAccount()) {
    Cli::error(QStringLiteral("not logged in; log in first with \"quillory-cli login --user MAIL\""));
    return Cli::kFailure;
  }
  std::optional<RecordList> cards = session.cardsNamed(request->cards);
  if (!cards) return Cli::kFailure;
  const bool takesCards = request->operation != QLatin1String("list");
  // For list an empty selection is normal, so it must not be filled with waiting cards.
  if (takesCards && cards->isEmpty()) {
    cards = waitingCards(session.app().cardList().records(), request->operation);
    if (cards->isEmpty()) {
      Cli::out(QStringLiteral("No card is waiting for this."));
      return Cli::kSuccess;
    }
  }
  ServiceCommands& commands = session.application.service();
  // Declared before ended, which is the connection's context object: the loop is destroyed first
  // and takes the connection with it, so the handler cannot write to an outcome that is gone.
  std::optional<ServiceOutcome> outcome;
  QEventLoop ended;
  // Connected before start() so that the end of the operation is heard. The outcome is stored
  // before quit(), because it is dereferenced after exec() returns.
  QObject::connect(&commands.work(), &ServiceWork::operationEnded, &ended, [&](const ServiceOutcome& finished) {
    outcome = finished;
    ended.quit();
  });
  if (!start(commands, *request, *cards)) {
    Cli::error(session.app().progress().statusMessage());
    return Cli::kFailure;
  }
  ended.exec();
  const bool succeeded = printOutcome(*outcome);
  Cli::outcome(session.app().progress().statusMessage(), succeeded);
  return succeeded ? Cli::kSuccess : Cli::kFailure;
}
