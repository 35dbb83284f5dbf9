/*
 * Opens the card list, finds cards by image name and waits for the keyring on behalf of one
 * command. Callers open the list first, then look names up in its records, and turn a false or
 * empty result into an exit status.
 */
#include "cli/CliSession.h"

#include <QElapsedTimer>

#include "app/CardListController.h"
#include "cli/CliCommand.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "service/PelluxAccount.h"

bool CliSession::openCards() {
  app().cardList().openRecordStore();
  if (app().cardList().store().loadState() != RecordStore::LoadState::Unreadable) return true;
  Cli::error(QStringLiteral("Repair the file, or set it aside with \"quillory-cli recover\" to start a new list."));
  return false;
}

std::optional<RecordList> CliSession::cardsNamed(const QStringList& names) {
  const RecordList& records = app().cardList().records();
  RecordList cards;
  // The result keeps the order of the names, and a name given twice yields its card twice. The
  // first unknown name discards the cards found so far.
  for (const QString& name : names) {
    const auto found = std::find_if(records.cbegin(), records.cend(), [&name](const RecordRef& record) {
      return record->string(PelluxFileObject::key_localFilename()) == name;
    });
    if (found == records.cend()) {
      Cli::error(QStringLiteral("no card has the image name \"%1\" (see quillory-cli list)").arg(name));
      return std::nullopt;
    }
    cards.append(*found);
  }
  return cards;
}

namespace {

// How long a command waits for the keyring to answer.
constexpr int kSecretStoreWaitMs = 5000;

}  // namespace

void CliSession::loadAccount() {
  application.account().loadPelluxAccount({});
  waitForSecretStore();
}

CliSession::~CliSession() { waitForSecretStore(); }

void CliSession::waitForSecretStore() {
  QElapsedTimer waited;
  waited.start();
  // Gives up silently after the time limit, so a keyring that never answers cannot hang the
  // command.
  Cli::waitUntil([&] { return !application.account().secretsPending() || waited.hasExpired(kSecretStoreWaitMs); },
                 0.01);
}
