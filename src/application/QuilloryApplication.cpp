#include "application/QuilloryApplication.h"

#include "app/PelluxClientAppDelegate.h"
#include "cards/CardListCommands.h"
#include "export/ExportCommands.h"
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
  account_ = std::make_unique<PelluxAccount>(*controller_, secrets ? *secrets : SecretStore::desktop(), serviceJobs_);
  scanner_ = std::make_unique<ScannerCommands>(*controller_, scannerJobs_);
  service_ = std::make_unique<ServiceCommands>(*controller_, *account_, serviceJobs_);
  exports_ = std::make_unique<ExportCommands>(*controller_);
  cards_ = std::make_unique<CardListCommands>(*controller_);
  controller_->setCollaborators({account_.get(), scanner_.get(), service_.get(), exports_.get(), cards_.get()});
}

QuilloryApplication::~QuilloryApplication() {
  stopJobs();
  controller_->setCollaborators({});
}

void QuilloryApplication::quit() {
  if (quit_) return;
  quit_ = true;
  controller_->applicationWillTerminate();
  stopJobs();
}

void QuilloryApplication::stopJobs() {
  scannerJobs_.shutDown();
  serviceJobs_.shutDown();
}
