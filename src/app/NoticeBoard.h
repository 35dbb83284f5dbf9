#pragma once

#include <QString>
#include <QVariant>

// Where a notice goes: the status line and the log only, or also an alert on the window that
// asked for the operation.
enum class NoticeTarget { StatusLine, Window };

// The target of a notice for an operation that a window did, or did not, ask for.
inline NoticeTarget noticeTargetFor(bool askedByWindow) {
  return askedByWindow ? NoticeTarget::Window : NoticeTarget::StatusLine;
}

// How commands and background work report their outcomes (app/Notices does it).
class NoticeBoard {
 public:
  virtual ~NoticeBoard() = default;
  // Reports an outcome: errors is one PelluxError, a list of them, or anything else for none; what
  // is the operation's localized name; from is the operation's kind (an error code).
  virtual void noticeErrors(const QVariant& errors, const QString& what, qint64 from, NoticeTarget to) = 0;
  // Whether background work reports to the window (background errors shown, main window visible).
  virtual bool hasSender() const = 0;
};
