/*
 * Repeats the synchronisation with a single-shot timer that is armed again after each run. The
 * timer object exists exactly while polling is on, so the methods test it to learn the state. The
 * wait is the interval from the settings, or a short, growing one while uploaded cards await their
 * results.
 */
#include "sync/ServicePolling.h"

#include <algorithm>

#include "app/AccountState.h"
#include "app/NoticeBoard.h"
#include "app/UserInterface.h"
#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"

ServicePolling::ServicePolling(UserInterface& ui, PreferenceStore& preferences, AccountState& account,
                               NoticeBoard& notices, std::function<void(bool)> synchronize)
    : ui_(ui), preferences_(preferences), account_(account), notices_(notices), synchronize_(std::move(synchronize)) {}

namespace {

constexpr int kFirstQuickMs = 5000;

}  // namespace

int ServicePolling::settingsIntervalSeconds() const {
  const qint64 minutes =
      preferences_.integerValue(QLatin1String(kPelluxClientPreference_key_AutoCheckOnPelluxInterval));
  // Kept between one minute and one day: 0 gives 60 seconds and 5000 gives 86400. The upper bound
  // also keeps the later conversion to milliseconds within an int.
  return int(std::clamp<qint64>(minutes, 1, 24 * 60)) * 60;
}

std::optional<int> ServicePolling::intervalSeconds() const {
  if (!timer_) return std::nullopt;
  // Starting the timer with a new wait changes its interval, so this gives the current wait, such
  // as 5 in a quick phase, not the setting.
  return timer_->interval() / 1000;
}

void ServicePolling::start(bool fireNow) {
  if (timer_) stop();
  if (!account_.hasPelluxAccount()) return;
  timer_ = std::make_unique<QTimer>();
  timer_->setSingleShot(true);
  timer_->setInterval(settingsIntervalSeconds() * 1000);
  connect(timer_.get(), &QTimer::timeout, this, &ServicePolling::fire);
  updateItem();
  // fire() arms the timer itself after synchronising; otherwise the first run comes after a full
  // interval.
  if (fireNow)
    fire();
  else
    timer_->start();
}

void ServicePolling::fire() {
  if (!account_.hasPelluxAccount()) return stop();
  synchronize_(notices_.hasSender());
  if (!timer_) return;  // the synchronisation's end stopped polling meanwhile
  timer_->start(nextIntervalMs());
}

int ServicePolling::nextIntervalMs() {
  const int settled = settingsIntervalSeconds() * 1000;
  if (!awaiting_ || !awaiting_()) {
    quickMs_ = 0;
    return settled;
  }
  // With a setting of one minute the waits are 5, 10, 20, 40 and then 60 seconds. Once no card is
  // waiting, the zero set above makes the next phase start at 5 again.
  quickMs_ = quickMs_ == 0 ? kFirstQuickMs : std::min(quickMs_ * 2, settled);
  return quickMs_;
}

void ServicePolling::hurry() {
  // Already coming back soon: the growing intervals go on.
  if (!timer_ || quickMs_ != 0 || !awaiting_ || !awaiting_()) return;
  // Only brings a run forward, never delays it. While fire() is synchronising, the single-shot
  // timer is inactive and its remaining time is -1, so arming is left to fire().
  if (timer_->remainingTime() > kFirstQuickMs) timer_->start(nextIntervalMs());
}

void ServicePolling::stop() {
  if (!timer_) return;
  timer_.reset();
  updateItem();
}

void ServicePolling::updateItem() {
  if (timer_)
    ui_.setSyncPollingItem({QStringLiteral("media-playback-stop"), localized(QStringLiteral("Auto Sync")),
                            localized(QStringLiteral("Stop auto synchronizing."))});
  else
    ui_.setSyncPollingItem({QStringLiteral("view-refresh"), localized(QStringLiteral("Auto Sync")),
                            localized(QStringLiteral("Start auto synchronizing."))});
}

void ServicePolling::startOrStopIfNeeded(bool fireNow) {
  if (!account_.hasPelluxAccount()) return stop();
  // A running timer is kept, so a repeated call neither restarts the wait nor synchronises again.
  if (timer_ || !allowed_) return;
  if (preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoCheckOnPellux))) start(fireNow);
}
