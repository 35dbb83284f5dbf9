#pragma once

#include <QObject>
#include <QString>

// What the status line says and how far the application's work has come: whether service work
// runs, and whether the application is ending.
class WorkProgress : public QObject {
  Q_OBJECT
 public:
  QString statusMessage() const { return statusMessage_; }
  void setStatusMessage(const QString& message);
  bool pelluxWorking() const { return pelluxWorking_; }
  void setPelluxWorking(bool working) { pelluxWorking_ = working; }
  bool terminating() const { return terminating_; }
  void setTerminating(bool terminating) { terminating_ = terminating; }

 signals:
  void statusMessageChanged(const QString&);

 private:
  QString statusMessage_;
  bool pelluxWorking_ = false;
  bool terminating_ = false;
};
