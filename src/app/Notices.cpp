/*
 * Turns the outcome of an operation into a status line text and, for the window, an alert whose
 * second button can start a follow-up. noticeErrors first brings its loosely typed argument into a
 * list; an empty list goes to noticeSuccess, otherwise each error is logged and added to both
 * texts. A success ends with setStatusMessageForSelection, which may replace the completion text
 * with an error kept in the selected card.
 */
#include "app/Notices.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include "app/CardListController.h"
#include "app/PelluxClientAppDelegate.h"
#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "errors/PelluxError.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"

namespace {

// An error has to arrive in one of these three shapes to be seen. Elements of other types in a
// variant list are dropped, and any other value gives an empty list.
QList<PelluxError> errorList(const QVariant& errors) {
  if (errors.metaType() == QMetaType::fromType<QList<PelluxError>>()) return errors.value<QList<PelluxError>>();
  if (errors.metaType() == QMetaType::fromType<PelluxError>()) return {errors.value<PelluxError>()};
  QList<PelluxError> list;
  if (errors.metaType().id() == QMetaType::QVariantList)
    for (const QVariant& element : errors.toList())
      if (element.metaType() == QMetaType::fromType<PelluxError>()) list.append(element.value<PelluxError>());
  return list;
}

// The date and time in the user's format, with seconds.
QString nowText() {
  const QLocale locale;
  const QDateTime now = QDateTime::currentDateTime();
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  // The long format can carry a time zone, which a bare time lacks. "h:mm:ss AP t" becomes
  // "h:mm:ss AP " and is trimmed below; a zone in the middle would leave two spaces, which become
  // one.
  timeFormat.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
  return locale.toString(now.date(), QLocale::ShortFormat) + u' ' + locale.toString(now.time(), timeFormat.trimmed());
}

// An operation named by the service's function name ("CheckAccount") in words; other names, and
// names already translated, stay.
QString inWords(const QString& what) {
  // The table holds untranslated keys; the translation is looked up at each call.
  static const QHash<QString, const char*> words{{QStringLiteral("CheckAccount"), "Account Check"},
                                                 {QStringLiteral("GetFileList"), "File List"},
                                                 {QStringLiteral("GetFileData"), "Download"},
                                                 {QStringLiteral("ReUpload"), "Rework Request"},
                                                 {QStringLiteral("PelluxReport"), "Wrong Field Report"}};
  const auto found = words.find(what);
  return found == words.end() ? what : localized(*found);
}

}  // namespace

bool Notices::hasSender() const {
  return app_.preferences().boolValue(QLatin1String(kPelluxClientPreference_key_ShowBackgroundError)) &&
         app_.ui().isMainWindowVisible();
}

void Notices::noticeSuccess(const QString& operation) {
  const QString what = inWords(operation);
  QString status = formatted(localized(QStringLiteral("%@ Completed.")), what);
  const QString synchronizing = QStringLiteral("Synchronizing");
  // Callers may pass the key or its translation, so both are compared.
  if (what == synchronizing || what == localized(synchronizing)) {
    status += formatted(QStringLiteral(" (%@) [%@]"), nowText(), app_.collaborators().account->accountDescription());
  }
  app_.progress().setStatusMessage(status);
  // Has to come after the completion text, which it overwrites when the card has an error to show.
  setStatusMessageForSelection();
}

void Notices::noticeErrors(const QVariant& errorsValue, const QString& operation, qint64 from, NoticeTarget to) {
  const QList<PelluxError> errors = errorList(errorsValue);
  // Success ends here whatever the target, so it raises no alert.
  if (errors.isEmpty()) return noticeSuccess(operation);
  const QString what = inWords(operation);

  QString status = formatted(localized(QStringLiteral("%@ ERROR:")), what);
  QString detail;
  // The operation's kind sets the flags in advance, so the hints below can appear even when no
  // single error carries that code.
  bool service = from == kPelluxError_Code_Pellux, scanner = from == kPelluxError_Code_Ts860, blackArea = false;
  for (const PelluxError& error : errors) {
    logPelluxError(error);
    status += formatted(QStringLiteral(" %@"), PelluxError::messageWithPelluxError(error, true));
    detail += formatted(QStringLiteral("%@\n"), PelluxError::messageWithPelluxError(error, false));
    // Codes are compared only within this domain; errors from other domains are still logged and
    // shown.
    if (error.domain() != QLatin1String(kPelluxError_Domain)) continue;
    service |= error.code() == kPelluxError_Code_Pellux;
    scanner |= error.code() == kPelluxError_Code_Ts860;
    blackArea |= error.code() == kPelluxError_Code_Image &&
                 error.userInfoValue(kPelluxError_UserInfoKey_TS860TooMuchBlackArea).toBool();
  }
  app_.progress().setStatusMessage(status);
  if (to != NoticeTarget::Window) return;

  const QString terminate = localized(QStringLiteral("Terminate"));
  const QString logIn = localized(QStringLiteral("Log in"));
  const QString disableCheck = localized(QStringLiteral("Disable black area checking next scan"));
  auto add = [&detail](const QString& key) { detail += formatted(QStringLiteral("\n%@\n"), localized(key)); };
  // A question is asked only where someone can answer it.
  const bool asks = app_.ui().asksQuestions();
  QString alternate;
  // The alert has one alternate button, so the offers are ranked: a fatal error leaves out the
  // other hints, and logging in goes before the black area retry.
  if (from == kPelluxError_Code_Fatal) {
    if (asks) {
      add(QStringLiteral("The application may not work correctly.\nWould you terminate the application now?"));
      alternate = terminate;
    }
  } else {
    if (scanner && !app_.scannerState().scannerConnected())
      add(QStringLiteral("Please connect the scanner correctly."));
    if (service && !app_.accountState().hasPelluxAccount() && asks) {
      add(QStringLiteral("Logging in to PELLUX is required to use PELLUX OCR.\nWould you log in PELLUX now?"));
      alternate = logIn;
    }
    if (blackArea && alternate.isEmpty()) alternate = disableCheck;
  }

  const UserInterface::Alert alert{
      formatted(localized(QStringLiteral("%@ Error")), what), detail, localized(QStringLiteral("OK")), alternate, {}};
  if (app_.ui().runAlert(alert) != UserInterface::Button::Alternate) return;
  // The choice is recognised by its translated label, so the three labels must differ in every
  // language.
  if (alternate == terminate) {
    app_.ui().quit();
  } else if (alternate == logIn) {
    app_.navigateToCheckAccountHit();
  } else {
    // Set before the new reading is queued, so that the reading finds it. The timer runs from the
    // event loop after this call has returned, and is dropped if app_ is destroyed first; the
    // lambda uses this object, which must therefore still exist then.
    app_.scannerState().setDisableCropBitmapOnceMode(true);
    QTimer::singleShot(500, &app_, [this] { app_.collaborators().scanner->startReadingHit(std::nullopt); });
  }
}

// Shows the stored error of the selected card once. With no card or several selected, or no stored
// error, the status line stays as it is.
void Notices::setStatusMessageForSelection() {
  const RecordList selected = app_.ui().selectedRecords();
  if (selected.size() != 1) return;
  const RecordRef& record = selected.first();
  const QString history = record->string(PelluxFileObject::key_localLastError());
  if (history.isEmpty()) return;
  app_.progress().setStatusMessage(history);
  // Removed and saved after showing, so that the next success keeps its own completion text.
  record->remove(PelluxFileObject::key_localLastError());
  app_.cardList().saveRecords();
}
