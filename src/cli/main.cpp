// quillory-cli: Quillory from the terminal, over the same code as the window.

#include <QCoreApplication>

#include "base/AppInfo.h"
#include "base/SystemLog.h"
#include "cli/AccountCommand.h"
#include "cli/CardCommands.h"
#include "cli/CliCommand.h"
#include "cli/ConfigCommand.h"
#include "cli/CropCommand.h"
#include "cli/ExportCommand.h"
#include "cli/FindCardsCommand.h"
#include "cli/RecordsCommand.h"
#include "cli/ScanCommand.h"
#include "cli/ScannerCommand.h"
#include "cli/ServiceCommand.h"
#include "cli/SyncCommand.h"
#include "sane/SaneScanner.h"

namespace {

// The one list of commands: commandNamed looks a name up here and printHelp prints the entries in
// this order, so an entry added here can be run and shows in the help at once. Each holds the name
// as typed, its arguments, the explanation, and the function that gets what follows the name. The
// texts are read as Latin-1 when printed, so they must stay plain ASCII. They also state some exit
// codes (crop's 3 for too much black area), so they have to change together with the command.
const Cli::Command kCommands[] = {
    {"config", "KEY [VALUE] [--force] | --unset KEY | --list",
     "print or change a setting (numbers are checked against their range; a key Quillory does not know is "
     "refused, with the closest known key, unless --force); --unset returns it to its default; --list shows every "
     "setting (long values cut)",
     &runConfigCommand},
    {"list", "[--json] [--sort name|company|time [--kana]]",
     "one line per card (image name, status, name, company); --json prints every card with every key; --sort "
     "orders them (names and companies as a Japanese reader orders them, by their reading with --kana)",
     &runListCommand},
    {"show", "CARD", "the card's fields, one a line with its name", &runShowCommand},
    {"edit", "CARD FIELD TEXT", "change a field (FIELD: 1 to 15 or its name; an empty TEXT clears it)",
     &runEditCommand},
    {"delete", "[--even-if-on-service] CARD...",
     "delete cards and their images from this computer (cards still on the service only with the option)",
     &runDeleteCommand},
    {"rotate", "CARD DEGREES", "turn the card's image clockwise (negative: counter-clockwise); prints the rotation",
     &runRotateCommand},
    {"copy", "CARD...", "print the cards' texts as the window copies them: the fields one a line", &runCopyCommand},
    {"duplicates", "[--json]",
     "list the groups of cards that are one person's, the most certain first, with the reasons (--json: a list of "
     "groups, each a list of image names, newest first); changes nothing",
     &runDuplicatesCommand},
    {"merge", "[--keep CARD] [--take FIELD=CARD]... CARD CARD... | --undo",
     "merge one person's cards into one: the newest is kept (or --keep's), each field takes the newest value (or "
     "--take's card's), every other value goes into the memo; the others stay with their images, left out of lists "
     "and exports; --undo undoes the latest merge",
     &runMergeCommand},
    {"import", "[--again] FILE...", "make a card of each image file, as dropping it on the window does",
     &runImportCommand},
    {"scan",
     "[--continuous] [--count N] [--no-black-check] | --test OUT.jpg | --device NAME [--source ADF|Flatbed] "
     "[--resolution DPI] [--colour|--grey] [--option KEY=VALUE]...",
     "read cards with the TS860 into the card list, one line per stored card; --continuous reads until Ctrl-C "
     "(or N cards); --no-black-check keeps the next card whole; --test writes a test scan and stores nothing (exit "
     "3: the card was refused for too much black area); with --device, scan with that SANE scanner instead: every "
     "page (a feeder until it is empty), each card found on a page stored, the options set first (--option sets any "
     "of the device's options by its name); exit 1 when nothing was stored",
     &runScanCommand},
    {"scanners", "[--json]",
     "list the scanners: the TS860 (as \"ts860\") and every SANE device, with vendor, model and type; --json "
     "prints a list of objects",
     &runScannersCommand},
    {"crop", "IN.bmp OUT.bmp",
     "crop a scanned bitmap to the card (exit 3: too much black area, 2: not a scanner bitmap)", &runCropCommand},
    {"find-cards", "[--json] [--out DIR] IMAGE...",
     "find every card in photos, flatbed pages and uncropped scans: its corners in the picture (as the card reads: "
     "top-left, top-right, bottom-right, bottom-left) and, with --out, each card straightened and evened as a JPEG "
     "in DIR; --json prints one line per picture; exit 1 when a picture could not be read",
     &runFindCardsCommand},
    {"login", "--user MAIL", "log in to the service (the password is read without echo, or from standard input)",
     &runLoginCommand},
    {"logout", "", "log out; the stored password is deleted", &runLogoutCommand},
    {"account", "", "the account line: who is logged in", &runAccountCommand},
    {"recover", "", "set an unreadable card list aside (it is kept) so that a new one can be saved",
     &runRecoverCommand},
    {"service",
     "upload [CARD...] | list [--filter STATUS] | download [CARD...] | delete CARD... | report|rework CARD --wrong N,N",
     "the cards with the service: upload (default: those waiting), list the service's files and take in their "
     "status, download the fields (default: those digitized), delete from the service, report wrong fields or "
     "ask for a rework; CARD is the image name quillory-cli list prints; one line per card, exit 1 when one failed",
     &runServiceCommand},
    {"sync", "[--full] [--watch]",
     "synchronise with the service: upload what waits, list what changed, download it, delete the downloaded "
     "files from the service (--full lists everything again; --watch keeps synchronising at the configured "
     "interval until Ctrl-C); exit 1 when the synchronisation reported errors",
     &runSyncCommand},
    {"export",
     "--format vcard|csv|contactxml --output FILE [--encoding NAME] [--selected CARD...] [--only-new] | "
     "--address-book [--selected CARD...] [--only-new]",
     "write the digitized cards of the current classification (or the cards named) to a vCard 2.1, CSV or "
     "ContactXML 1.1 file in the configured character set (or NAME: UTF-8, Shift_JIS, CP932, EUC-JP, "
     "ISO-2022-JP, UTF-16, x-Mac-Japanese), or into the address book (a vdir of vCard files, AddressBookPath); "
     "--only-new leaves out cards already exported there; the cards are marked exported; exit 1 when a card or the "
     "file failed",
     &runExportCommand},
    {"scanner", "status | read --bmp FILE | calibrate | clean | watch",
     "the TS860: whether it is there, read one card into a bitmap, calibrate (stored in the settings), clean "
     "(each waits for its card or sheet), or watch it come and go; Ctrl-C stops any of these",
     &runScannerCommand},
};

// The three texts go in with a single arg call: a text put in for one marker is not searched for
// the next, so a "%2" inside a usage would be printed as it stands. A command without arguments,
// such as logout, has an empty usage, and its usage line ends after the name.
void printCommandHelp(const Cli::Command& command) {
  Cli::out(QStringLiteral("Usage: quillory-cli %1 %2\n\n%3")
               .arg(QLatin1String(command.name), QLatin1String(command.usage), QLatin1String(command.summary)));
}

// Whether one of the options stands before a "--" (after which a "--help" is a text or a file name).
bool asksFor(const QStringList& arguments, const QStringList& options) {
  // Whole arguments are compared, so the -90 in "rotate CARD -90" is not taken for -h.
  for (const QString& argument : arguments) {
    // For "edit CARD 1 -- --help" the search ends here with false, and --help goes to the command
    // as an ordinary argument.
    if (argument == QLatin1String("--")) return false;
    if (options.contains(argument)) return true;
  }
  return false;
}

// Answers --version both as the first word and among a command's arguments. The first arg call
// fills %1 and %2, the second the marker left over. The exit status is returned so that main can
// end with this call.
int printVersion() {
  Cli::out(QStringLiteral("%1 %2 (build %3)")
               .arg(QLatin1String(AppInfo::kApplicationName), QLatin1String(AppInfo::kVersion))
               .arg(AppInfo::kBuildNumber));
  return Cli::kSuccess;
}

// The match is exact and case-sensitive: "Sync" finds nothing and gives null, which callers must
// check. The pointer leads into kCommands, which lasts as long as the program, so nobody frees it.
const Cli::Command* commandNamed(const QString& name) {
  for (const Cli::Command& command : kCommands)
    if (name == QLatin1String(command.name)) return &command;
  return nullptr;
}

// The general help: a fixed head, then one entry for each row of kCommands. Only the head needs
// editing by hand, when an option that belongs to no single command changes.
void printHelp() {
  Cli::out(
      QStringLiteral("Usage: quillory-cli COMMAND [ARGUMENTS]\n"
                     "       quillory-cli COMMAND --help | help COMMAND\n"
                     "       quillory-cli --help | --version\n\n"
                     "--verbose with any command also prints the system log's lines (they go to the journal).\n\n"
                     "Quillory keeps business cards as a searchable contact list.\n\nCommands:"));
  for (const Cli::Command& command : kCommands)
    Cli::out(QStringLiteral("  %1 %2\n      %3")
                 .arg(QLatin1String(command.name), QLatin1String(command.usage), QLatin1String(command.summary)));
}

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before QCoreApplication::arguments() is called below, and stays alive until main
  // returns, so the commands run with it in place.
  QCoreApplication application(argc, argv);
  // Set before any command runs, because Qt derives default settings and data locations from the
  // application's name.
  QCoreApplication::setApplicationName(QLatin1String(AppInfo::kApplicationName));
  QCoreApplication::setApplicationVersion(QLatin1String(AppInfo::kVersion));
  // Drops the program's own name, so the first element is the command.
  QStringList arguments = QCoreApplication::arguments().mid(1);
  // --verbose, wherever it stands before a "--": the system log's lines in the terminal too.
  const qsizetype verbose = arguments.indexOf(QStringLiteral("--verbose")),
                  end = arguments.indexOf(QStringLiteral("--"));
  // indexOf gives -1 for an option that is absent, hence the two tests against 0. In "edit CARD 1
  // -- --verbose" the option is at 4 and the "--" at 3, so it stays an argument of the command.
  if (verbose >= 0 && (end < 0 || verbose < end)) {
    // Taken out before the command's name is read, so that "--verbose list" and "list --verbose"
    // both run list and the command does not meet an option it has no use for.
    arguments.removeAt(verbose);
    setSystemLogEcho(true);
  }
  // Also reached by --verbose alone, which was removed above. The help is printed, but the status
  // is that of wrong usage, so a script that lost its arguments does not see success; asking for
  // help outright gives kSuccess.
  if (arguments.isEmpty()) {
    printHelp();
    return Cli::kUsage;
  }
  // What remains are the command's own arguments. The list is known not to be empty here, as
  // takeFirst requires.
  const QString name = arguments.takeFirst();
  // Tested before the table, so a command called "help" in kCommands could not be reached.
  if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
    if (arguments.isEmpty()) {
      printHelp();
      return Cli::kSuccess;
    }
    // "help sync" and "--help sync" print what "sync --help" prints. Words after the first are
    // ignored.
    const Cli::Command* command = commandNamed(arguments.first());
    if (command)
      printCommandHelp(*command);
    else
      Cli::error(QStringLiteral("unknown command \"%1\"; see quillory-cli --help").arg(arguments.first()));
    // A name that is not in the table has been reported as an error by now and counts as wrong
    // usage.
    return command ? Cli::kSuccess : Cli::kUsage;
  }
  if (name == QLatin1String("--version")) return printVersion();
  if (const Cli::Command* command = commandNamed(name)) {
    // Looked for before the command runs, so "delete CARD --help" explains delete and deletes
    // nothing.
    if (asksFor(arguments, {QStringLiteral("--help"), QStringLiteral("-h")})) {
      printCommandHelp(*command);
      return Cli::kSuccess;
    }
    if (asksFor(arguments, {QStringLiteral("--version")})) return printVersion();
    // Has to follow the two searches above, which need the "--" to know where to stop. One is
    // removed, so of two the second still reaches the command.
    arguments.removeOne(QStringLiteral("--"));
    // The status is kept in a variable because the SANE session has to be ended between the
    // command's work and the return.
    const int status = command->run(arguments);
    // Called after every command that ran, whether or not it used a scanner; the help and version
    // answers return before it.
    Sane::endSession();
    return status;
  }
  Cli::error(QStringLiteral("unknown command \"%1\"; see quillory-cli --help").arg(name));
  return Cli::kUsage;
}
