#pragma once

#include <QUrl>
#include <optional>

class PreferenceStore;
class UserInterface;
class WorkProgress;

// Tells the user when the version file on the web announces a newer build, and offers to quit and
// open the download page.
class UpdateCheck {
 public:
  UpdateCheck(UserInterface& ui, PreferenceStore& preferences, WorkProgress& progress, int timeoutSeconds = 10)
      : ui_(ui), preferences_(preferences), progress_(progress), timeoutSeconds_(timeoutSeconds) {}

  // bySender: the user asked (an answer is always shown); otherwise it is the silent launch check.
  // May mark the application as terminating and quit the application.
  void checkUpdateHit(bool bySender);

  // The download address when the version file announces a build newer than ours.
  static std::optional<QUrl> newerVersion(const QByteArray& versionFile, int ownBuild);

 private:
  UserInterface& ui_;
  PreferenceStore& preferences_;
  WorkProgress& progress_;
  int timeoutSeconds_;
};
