/*
 * Fetches a small version file on a background job, compares its build number with this program's,
 * and brings the result back to the main thread. Each check passes through answered exactly once
 * unless it is dropped with its context, and answered either begins quitting for the download or
 * runs the caller's follow-up. The launch depends on that follow-up to continue.
 */
#include "app/UpdateCheck.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "app/UserInterface.h"
#include "app/WorkProgress.h"
#include "base/AppInfo.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "http/HttpClient.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"

namespace {

// The integer a text begins with, as a 32-bit value (saturated); 0 when it begins with none.
int leadingInteger(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+"));
  const QRegularExpressionMatch match = number.match(text);
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const qlonglong value = match.captured().trimmed().toLongLong(&ok);
  // The pattern has already matched digits, so a failed conversion means the number exceeds 64
  // bits; the sign decides which limit is returned. A number such as 5000000000 still converts and
  // is clamped to 2147483647 below.
  if (!ok) return match.captured().contains(u'-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  return int(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Expects the build number on the first line and the download address on the second. With ownBuild
// 119, a first line of "120" or "120 beta" counts as newer, while "119" or text without a number,
// read as 0, does not.
std::optional<QUrl> UpdateCheck::newerVersion(const QByteArray& versionFile, int ownBuild) {
  const QStringList lines =
      QString::fromUtf8(versionFile).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
  if (lines.size() < 2) return std::nullopt;
  if (leadingInteger(lines[0]) <= ownBuild) return std::nullopt;
  const QUrl download(lines[1].trimmed(), QUrl::StrictMode);
  // A relative address is valid to QUrl, so the scheme is tested separately; without one the
  // browser could not open it.
  if (!download.isValid() || download.scheme().isEmpty()) return std::nullopt;
  return download;
}

void UpdateCheck::checkUpdateHit(bool bySender, std::function<void()> ended) {
  const QString address = preferences_.stringValue(QLatin1String(kPelluxClientPreference_key_VersionCheckUrl));
  if (address.isEmpty()) {
    // Balances the decrement in answered, which is called directly here because there is nothing
    // to fetch.
    ++checks_;
    return answered(std::nullopt, bySender, ended);
  }
  HttpRequest request;
  request.url = QUrl(address);
  request.timeoutSeconds = timeoutSeconds_;
  // Everything the job needs is captured by value, since checkUpdateHit returns long before the
  // answer arrives.
  jobs_.start(QStringLiteral("update check"), &context_, [=, this](JobRunner::Job& job) mutable {
    request.stop = job.stopToken();
    const HttpAnswer answer = httpGet(request);
    if (!answer.body)
      systemLog(formatted(QStringLiteral("checkUpdate: NSURLConnection failed: %@: %@"), address, answer.error));
    const std::optional<QUrl> download = answer.body ? newerVersion(*answer.body, AppInfo::kBuildNumber) : std::nullopt;
    // Answered from the event loop, not inside the hand-over: the answer may ask the user.
    job.callOnMain([&] { QTimer::singleShot(0, &context_, [=, this] { answered(download, bySender, ended); }); });
  });
  // Taken back in answered, so checking() stays true until the last of several overlapping checks
  // has its answer.
  ++checks_;
}

void UpdateCheck::answered(const std::optional<QUrl>& download, bool bySender, const std::function<void()>& ended) {
  --checks_;
  if (download) {
    const UserInterface::Alert alert{
        localized(QStringLiteral("Found update")),
        localized(
            QStringLiteral("You can update your software. Would you like to quit and download the updater with your "
                           "web browser?")),
        localized(QStringLiteral("Quit and Download")),
        localized(QStringLiteral("Cancel")),
        {},
        UserInterface::Button::Alternate};
    if (ui_.runAlert(alert) == UserInterface::Button::Default) {
      ui_.openUrl(*download);
      // Marked before the delayed quit, so the half second in between already counts as
      // terminating. Returning here skips ended, which keeps a launch from continuing.
      progress_.setTerminating(true);
      QTimer::singleShot(500, &progress_, [this] { ui_.quit(); });
      return;
    }
  } else if (bySender) {
    ui_.runAlert(
        {localized(QStringLiteral("You are using the current version.")), {}, localized(QStringLiteral("OK")), {}, {}});
  }
  // Reached when there is no newer build and also when the user declines one, so a launch goes on
  // in both cases.
  if (ended) ended();
}
