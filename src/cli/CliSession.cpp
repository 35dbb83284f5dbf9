#include "cli/CliSession.h"

#include "app/CardListController.h"
#include "cli/CliCommand.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "service/PelluxAccount.h"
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

void CliSession::loadAccount() {
  application.account().loadPelluxAccount({});
  waitForSecretStore();
}

void CliSession::waitForSecretStore() {
  Cli::waitUntil([this] { return !application.account().secretsPending(); }, 0.01);
}
