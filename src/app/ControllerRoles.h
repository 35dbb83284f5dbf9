#pragma once

#include "app/AccountState.h"
#include "app/CardList.h"
#include "app/Collaborators.h"
#include "app/NoticeBoard.h"
#include "app/ScannerState.h"
#include "app/WorkProgress.h"

class PreferenceStore;
class UserInterface;

// What the controller hands its collaborators when the application object creates them: one small
// role for each need. A collaborator keeps the roles it uses, so none of them depends on the
// controller's own code. The collaborators are the controller's present ones (stand-ins for those
// it has none of), so a collaborator reaches another through them however late it was set.
struct ControllerRoles {
  UserInterface& ui;
  PreferenceStore& preferences;
  CardList& cards;
  NoticeBoard& notices;
  ScannerState& scanner;
  AccountState& account;
  WorkProgress& progress;
  const Collaborators& collaborators;
};
