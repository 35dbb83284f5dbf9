#pragma once

#include "app/PelluxClientAppDelegate.h"
#include "application/QuilloryApplication.h"
#include "cli/TerminalInterface.h"

// Quillory assembled for one command, over the user's settings and cards, with the terminal as
// its window.
struct CliSession {
  // Waits for the secret store (a password being stored or deleted, a few seconds at most).
  ~CliSession();

  TerminalInterface terminal;
  QuilloryApplication application{terminal};

  PelluxClientAppDelegate& app() { return application.controller(); }
  // Restores the account of the last session, its password looked up in the secret store.
  void loadAccount();
  // Waits until the secret store has answered what the account asked of it (a few seconds at most).
  void waitForSecretStore();
  // Opens the card list; false (the reason already printed) when it cannot be read.
  bool openCards();
  // The cards of the given image names (as quillory-cli list prints them); none, said which, when
  // a name is not a card.
  std::optional<RecordList> cardsNamed(const QStringList& names);
};
