#include "cli/CliSession.h"

#include "cli/CliCommand.h"
#include "records/RecordStore.h"

bool CliSession::openCards() {
  app().openRecordStore();
  if (app().store().loadState() != RecordStore::LoadState::Unreadable) return true;
  Cli::error(QStringLiteral("Repair the file, or set it aside with \"quillory-cli recover\" to start a new list."));
  return false;
}
