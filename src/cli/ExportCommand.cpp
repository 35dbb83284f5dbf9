/*
 * Exports cards to a file or the address book from one command line. The arguments become a
 * Request whose tag joins the format code with the flags for selected and new cards, and the
 * export call gets that tag as it is. The selection and the output path are put into
 * session.terminal before the export is called, and the closing notice is read back from the
 * status line afterwards.
 */
#include "cli/ExportCommand.h"

#include <QDir>

#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "export/ExportCommands.h"
#include "export/TextEncoding.h"

namespace {

const char kUsage[] =
    "usage: quillory-cli export --format vcard|csv|contactxml --output FILE [--encoding NAME] [--selected CARD...] "
    "[--only-new]\n       quillory-cli export --address-book [--selected CARD...] [--only-new]";

struct Request {
  bool addressBook = false;
  int tag = 0;
  QString extension;
  QString output;
  // Empty when --encoding was not given, which differs from a name that is not known: the first
  // goes on without an encoding, the second ends the command.
  std::optional<QString> encoding;
  QStringList selected;
};

std::optional<Request> parse(QStringList arguments) {
  static const std::pair<const char*, std::pair<int, const char*>> kFormats[] = {
      {"vcard", {kExportFormatVCard, "vcf"}},
      {"csv", {kExportFormatCsv, "csv"}},
      {"contactxml", {kExportFormatContactXml, "xml"}}};
  Request request;
  // True while plain arguments are card names, from --selected to the next option: in "--selected
  // a.jpg --only-new b.jpg", b.jpg is refused.
  bool selecting = false;
  while (!arguments.isEmpty()) {
    const QString argument = arguments.takeFirst();
    const bool hasValue = !arguments.isEmpty();
    // A second --format matches no branch and is refused, so the tag never joins two format codes.
    if (argument == QLatin1String("--format") && hasValue && request.extension.isEmpty()) {
      const QString name = arguments.takeFirst();
      for (const auto& [format, codeAndExtension] : kFormats)
        if (name == QLatin1String(format)) {
          request.tag |= codeAndExtension.first;
          request.extension = QLatin1String(codeAndExtension.second);
        }
      if (request.extension.isEmpty()) return std::nullopt;
      selecting = false;
    } else if (argument == QLatin1String("--address-book") && !request.addressBook) {
      request.addressBook = true;
      selecting = false;
    } else if (argument == QLatin1String("--output") && hasValue) {
      request.output = arguments.takeFirst();
      selecting = false;
    } else if (argument == QLatin1String("--encoding") && hasValue) {
      request.encoding = arguments.takeFirst();
      selecting = false;
    } else if (argument == QLatin1String("--only-new")) {
      request.tag |= kExportOnlyNewTag;
      selecting = false;
    } else if (argument == QLatin1String("--selected")) {
      request.tag |= kExportSelectedTag;
      selecting = true;
    } else if (selecting && !argument.startsWith(QLatin1String("--"))) {
      request.selected.append(argument);
    } else {
      return std::nullopt;
    }
  }
  // A file export names its format and file; the address book takes neither.
  const bool target = request.addressBook ? request.extension.isEmpty() && request.output.isEmpty() && !request.encoding
                                          : !request.extension.isEmpty() && !request.output.isEmpty();
  // --selected with no names is refused, not taken as all cards.
  const bool complete = target && (!(request.tag & kExportSelectedTag) || !request.selected.isEmpty());
  return complete ? std::optional(request) : std::nullopt;
}

}  // namespace

int runExportCommand(const QStringList& arguments) {
  const std::optional<Request> request = parse(arguments);
  if (!request) {
    Cli::error(QLatin1String(kUsage));
    return Cli::kUsage;
  }
  // Looked up before the session is built, so an unknown name ends the command before the cards
  // are opened.
  const std::optional<TextEncoding> encoding =
      request->encoding ? TextEncoding::named(*request->encoding) : std::nullopt;
  if (request->encoding && !encoding) {
    Cli::error(QStringLiteral("unknown character set \"%1\" (for example UTF-8, Shift_JIS, CP932, EUC-JP, "
                              "ISO-2022-JP, UTF-16, x-Mac-Japanese)")
                   .arg(*request->encoding));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  if (request->tag & kExportSelectedTag) {
    const std::optional<RecordList> cards = session.cardsNamed(request->selected);
    if (!cards) return Cli::kFailure;
    session.terminal.selection = *cards;
  }
  ExportCommands& exports = session.application.exports();
  std::optional<ExportCommands::Outcome> outcome;
  if (request->addressBook) {
    outcome = exports.exportToAddressbook(request->tag, NoticeTarget::StatusLine);
  } else {
    // A relative path is taken from the directory the command was started in; an absolute one
    // stays as it is.
    session.terminal.saveFile = QDir::current().absoluteFilePath(request->output);
    outcome = exports.exportToFile(request->tag, NoticeTarget::StatusLine, encoding);
  }
  // An export that returns no outcome counts as failed, as does one whose outcome holds an error.
  const bool succeeded = outcome && !outcome->error;
  Cli::outcome(session.app().progress().statusMessage(), succeeded);
  return succeeded ? Cli::kSuccess : Cli::kFailure;
}
