#pragma once

#include <gtest/gtest.h>

#include "FakeCollaborators.h"
#include "ScriptedUserInterface.h"
#include "TestEnvironment.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/Localization.h"
#include "prefs/PreferenceStore.h"
#include "records/RecordStore.h"

// A controller with a scripted window, recording collaborators, its own settings file and its own
// data folder.
class AppFixture : public testing::Test {
 protected:
  AppFixture() {
    Localization::useLanguages({QStringLiteral("en")});
    app.setCollaborators(collaborators.all());
  }

  QString folder = TestEnvironment::freshFolder();
  ScriptedUserInterface ui;
  PreferenceStore preferences{folder + QStringLiteral("/config/Quillory.plist")};
  RecordStore store{folder + QStringLiteral("/data")};
  PelluxClientAppDelegate app{ui, preferences, store};
  FakeCollaborators collaborators;
};
