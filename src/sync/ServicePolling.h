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
  // Whether cards wait for their fields from the service (uploaded, not yet back). While some do,
  // the synchronisation comes back soon: after five seconds, then twice as long each time, up to
  // the set interval.
  void setAwaitingResults(std::function<bool()> awaiting) { awaiting_ = std::move(awaiting); }
  // Something was sent to the service (an upload ended): when cards now wait for their fields,
  // the next synchronisation comes soon rather than at the set interval.
  void hurry();

 private:
  int settingsIntervalSeconds() const;
  // The time to the next synchronisation: short and growing while cards wait for their fields.
  int nextIntervalMs();
  void updateItem();

  UserInterface& ui_;
  PreferenceStore& preferences_;
  AccountState& account_;
  NoticeBoard& notices_;
  std::function<void(bool)> synchronize_;
  std::unique_ptr<QTimer> timer_;
  bool allowed_ = true;
  std::function<bool()> awaiting_;
  int quickMs_ = 0;  // the last short interval; 0 when none is running
};
