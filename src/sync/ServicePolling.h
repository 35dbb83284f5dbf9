#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AccountState;
class NoticeBoard;
class PreferenceStore;
class UserInterface;

// The automatic synchronisation: every "AutoCheckOnPelluxInterval" minutes (at least one, at most
// a day) while an account exists, shown on its toolbar item.
class ServicePolling : public QObject {
  Q_OBJECT
 public:
  // synchronize: starts a synchronisation; its argument says whether it reports to the window.
  ServicePolling(UserInterface& ui, PreferenceStore& preferences, AccountState& account, NoticeBoard& notices,
                 std::function<void(bool)> synchronize);

  bool polling() const { return timer_ != nullptr; }
  void start(bool fireNow);
  void stop();
  // Polling as the settings ask: started (once an account exists) or stopped.
  void startOrStopIfNeeded(bool fireNow);
  // Runs the synchronisation the timer is due for, and sets the timer again.
  void fire();
  // The interval the timer runs at; none when not polling.
  std::optional<int> intervalSeconds() const;
  // Whether polling may start at all (quillory-cli sync polls only with --watch).
  void setAllowed(bool allowed) { allowed_ = allowed; }

 private:
  int settingsIntervalSeconds() const;
  void updateItem();

  UserInterface& ui_;
  PreferenceStore& preferences_;
  AccountState& account_;
  NoticeBoard& notices_;
  std::function<void(bool)> synchronize_;
  std::unique_ptr<QTimer> timer_;
  bool allowed_ = true;
};
