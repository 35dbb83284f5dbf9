/*
 * Builds the application's objects in the order they depend on each other: settings and card
 * store, the controller on top of them, then the collaborators, which take the controller's roles.
 * The controller is handed plain pointers to the collaborators last, a cycle the destructor has to
 * undo.
 */
#include "application/QuilloryApplication.h"

#include "app/PelluxClientAppDelegate.h"
#include "cards/CardListCommands.h"
#include "export/ExportCommands.h"
#include "intake/ScannerChoice.h"
#include "intake/ScannerCommands.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/RecordStore.h"
#include "scanner/ScanParameterDefaults.h"
#include "service/PelluxAccount.h"
#include "service/SecretStore.h"
#include "sync/ServiceCommands.h"

QuilloryApplication::Locations QuilloryApplication::Locations::user() {
  return {PreferenceStore::userStorePath(), RecordStore::userDataFolder()};
}

QuilloryApplication::QuilloryApplication(UserInterface& ui, const Locations& locations, SecretStore* secrets)
    : preferences_(std::make_unique<PreferenceStore>(locations.settingsFile)),
      store_(std::make_unique<RecordStore>(locations.dataFolder)) {
  PelluxClientPreference::registerDefaults(*preferences_, scanParameterDefaults());
  controller_ = std::make_unique<PelluxClientAppDelegate>(ui, *preferences_, *store_);
  const ControllerRoles roles = controller_->roles();
  account_ = std::make_unique<PelluxAccount>(roles, secrets ? *secrets : SecretStore::desktop(), serviceJobs_);
  scanner_ = std::make_unique<ScannerCommands>(roles, scannerJobs_);
  scannerChoice_ = std::make_unique<ScannerChoice>(roles, *scanner_, scannerJobs_);
  service_ = std::make_unique<ServiceCommands>(roles, *account_, serviceJobs_);
  exports_ = std::make_unique<ExportCommands>(roles);
  cards_ = std::make_unique<CardListCommands>(roles);
  controller_->setCollaborators({account_.get(), scannerChoice_.get(), service_.get(), exports_.get(), cards_.get()});
}

QuilloryApplication::~QuilloryApplication() {
  stopJobs();
  // The collaborators are declared after the controller and so destroyed before it; its pointers
  // to them are cleared first.
  controller_->setCollaborators({});
}

void QuilloryApplication::quit() {
  // The flag is set before the termination runs, so a repeated or nested call does nothing.
  if (quit_) return;
  quit_ = true;
  controller_->applicationWillTerminate();
  stopJobs();
}

// Runs again in the destructor after quit(), when both runners have no jobs left to wait for.
void QuilloryApplication::stopJobs() {
  scannerJobs_.shutDown();
  serviceJobs_.shutDown();
}
