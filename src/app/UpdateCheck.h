#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

#include "base/JobRunner.h"

class PreferenceStore;
class UserInterface;
class WorkProgress;

// Tells the user when the version file on the web announces a newer build, and offers to quit and
// open the download page.
class UpdateCheck {
 public:
  UpdateCheck(UserInterface& ui, PreferenceStore& preferences, WorkProgress& progress, int timeoutSeconds = 10)
      : ui_(ui), preferences_(preferences), progress_(progress), timeoutSeconds_(timeoutSeconds) {}

  // Reads the version file on a job of its own while the windows go on; the answer is handled on
  // the main thread, and then ended runs, unless the user chose to quit for the update (the
  // application is then marked as terminating and quits). bySender: the user asked (an answer is
  // always shown); otherwise it is the silent launch check.
  void checkUpdateHit(bool bySender, std::function<void()> ended = {});
  // Whether a check is waiting for its answer.
  bool checking() const { return checks_ > 0; }

  // The download address when the version file announces a build newer than ours.
  static std::optional<QUrl> newerVersion(const QByteArray& versionFile, int ownBuild);

 private:
  void answered(const std::optional<QUrl>& download, bool bySender, const std::function<void()>& ended);

  UserInterface& ui_;
  PreferenceStore& preferences_;
  WorkProgress& progress_;
  int timeoutSeconds_;
  int checks_ = 0;   // started and not yet answered
  QObject context_;  // the answer is dropped once the check is gone
  JobRunner jobs_{QStringLiteral("update check")};
};
