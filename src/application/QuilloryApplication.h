#pragma once

#include <QString>
#include <memory>

#include "base/JobRunner.h"

class CardListCommands;
class ExportCommands;
class PelluxAccount;
class PelluxClientAppDelegate;
class PreferenceStore;
class RecordStore;
class ScannerChoice;
class ScannerCommands;
class SecretStore;
class ServiceCommands;
class UserInterface;

// Quillory assembled: the settings (with their defaults registered), the card store, the
// application controller with its roles, the collaborators (the account, the scanner side, the
// service side, the exports, the card list commands), each handed the roles it uses, and the job
// runners their background work runs on. The window, every quillory-cli command and the
// integration tests each create one, with their own user interface; the window and quillory-cli
// then call the same collaborators.
class QuilloryApplication {
 public:
  struct Locations {
    QString settingsFile;
    QString dataFolder;
    // The user's own: $XDG_CONFIG_HOME/TARVO/Quillory.plist and $XDG_DATA_HOME/TARVO/Quillory.
    static Locations user();
  };

  // secrets: where the account's password is kept (the desktop's Secret Service when none).
  explicit QuilloryApplication(UserInterface& ui, const Locations& locations = Locations::user(),
                               SecretStore* secrets = nullptr);
  // Stops and joins the running jobs; the controller's termination runs only through quit().
  ~QuilloryApplication();
  QuilloryApplication(const QuilloryApplication&) = delete;
  QuilloryApplication& operator=(const QuilloryApplication&) = delete;

  PelluxClientAppDelegate& controller() { return *controller_; }
  PreferenceStore& preferences() { return *preferences_; }
  RecordStore& store() { return *store_; }
  PelluxAccount& account() { return *account_; }
  ScannerCommands& scanner() { return *scanner_; }
  // The scanner commands for whichever scanner is chosen, and the sessions on SANE devices.
  ScannerChoice& scannerChoice() { return *scannerChoice_; }
  ServiceCommands& service() { return *service_; }
  ExportCommands& exports() { return *exports_; }
  CardListCommands& cards() { return *cards_; }
  JobRunner& serviceJobs() { return serviceJobs_; }
  JobRunner& scannerJobs() { return scannerJobs_; }

  // The controller's termination (the scanner monitor and polling stopped, the card list saved),
  // then every running job is stopped and joined; nothing reaches the controller afterwards.
  void quit();

 private:
  void stopJobs();

  // Declared first, so they outlive everything their jobs could reach (the destructor has stopped
  // and joined their jobs before anything else goes).
  JobRunner serviceJobs_{QStringLiteral("service")};
  JobRunner scannerJobs_{QStringLiteral("scanner")};
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<RecordStore> store_;
  std::unique_ptr<PelluxClientAppDelegate> controller_;
  std::unique_ptr<PelluxAccount> account_;
  std::unique_ptr<ScannerCommands> scanner_;
  std::unique_ptr<ScannerChoice> scannerChoice_;
  std::unique_ptr<ServiceCommands> service_;
  std::unique_ptr<ExportCommands> exports_;
  std::unique_ptr<CardListCommands> cards_;
  bool quit_ = false;
};
