/*
 * Assembles the two settings dialogs from lists of sections, fields and limits. Each maker creates
 * a form on the caller's store, adds its rows in display order, and hands the finished form to a
 * shared helper that puts it into a scrolling dialog with a Close button. There is no OK or Cancel
 * step, because the form itself writes edits to the store. The store must therefore outlive the
 * windows.
 */
#include "ui/PreferenceWindows.h"

#include <QDialogButtonBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "ui/PreferenceForm.h"

namespace {

// Call this last, after all rows are added: the window's width is taken from the form's size hint
// at this moment, and rows added later would not widen it. The dialog belongs to the given parent;
// with a null parent the caller has to delete it.
QDialog* windowAround(PreferenceForm* form, const QString& title, QWidget* parent) {
  auto* window = new QDialog(parent);
  window->setWindowTitle(title);
  auto* scroll = new QScrollArea(window);
  // The scroll area becomes the form's parent here, which is why the makers can create the form
  // without one.
  scroll->setWidget(form);
  // Lets the form follow the width of the viewport, so its fields grow when the user widens the
  // window.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
  // A Close button has the reject role, so pressing it emits rejected. Closing only hides the
  // dialog, since delete-on-close is not set; showing it again makes the form reload its values.
  QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(scroll);
  layout->addWidget(buttons);
  // As wide as the form's longest row (long in some languages), no scrolling sideways; as tall as
  // the screen allows.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for the vertical bar is added to the form's width, so the bar does not cover the fields:
  // a form 480 wide with a bar of 16 gives 496. It has to be a minimum, because a scroll area caps
  // its own size hint and a wide form would otherwise be cut off.
  scroll->setMinimumWidth(form->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
  window->resize(window->sizeHint().width(), 600);
  return window;
}

}  // namespace

QDialog* makePreferenceWindow(PreferenceStore& preferences, QWidget* parent) {
  auto* form = new PreferenceForm(preferences);
  form->addSection(localized("Scanning"));
  form->addSwitch(kPelluxClientPreference_key_AutoStartScannerReading,
                  localized("Start reading cards when the scanner is connected"));
  form->addSwitch(kPelluxClientPreference_key_cropBitmap,
                  localized("Crop each card and reject scans with too much black area"));
  // The step of 0.05 divides the range into 20 clicks of the arrows; values between, such as 0.83,
  // can still be typed.
  form->addReal(kPelluxClientPreference_key_jpegCompressionFactor, localized("Image quality (0 to 1)"), 0, 1, 0.05);
  form->addIntegerChoice(kPelluxClientPreference_key_ImageRotationDegrees, localized("Rotation of new cards"),
                         {0, 90, 180, 270});
  form->addSection(localized("PELLUX service"));
  form->addSwitch(kPelluxClientPreference_key_AutoUploadToPellux, localized("Upload new cards at once"));
  form->addSwitch(kPelluxClientPreference_key_AutoCheckOnPellux, localized("Synchronise with the service regularly"));
  // The interval runs from one minute to 1440, a full day. Zero cannot be entered; the switch
  // above is the way to turn the regular run off.
  form->addInteger(kPelluxClientPreference_key_AutoCheckOnPelluxInterval, localized("Every"), 1, 1440,
                   localized(" minutes"));
  form->addSwitch(kPelluxClientPreference_key_IgnoreItemOnOnlyPellux,
                  localized("Ignore cards that exist only on the service"));
  form->addSwitch(kPelluxClientPreference_key_PreferHalfWidth,
                  localized("Convert full-width letters and digits to half-width"));
  form->addSection(localized("Export"));
  // These names are left untranslated because the text shown in the box is also the value stored.
  form->addChoice(kPelluxClientPreference_key_ExportFileEncoding, localized("Character set of export files"),
                  {QStringLiteral("UTF-8"), QStringLiteral("Shift_JIS"), QStringLiteral("CP932"),
                   QStringLiteral("x-mac-japanese"), QStringLiteral("use_system_encoding")});
  form->addSwitch(kPelluxClientPreference_key_ExportWithImage, localized("Include the card image"));
  form->addSwitch(kPelluxClientPreference_key_AutoExportToAdressbook,
                  localized("Add downloaded cards to the address book"));
  form->addText(kPelluxClientPreference_key_exportToAdressbookGroupName, localized("Address book group"));
  form->addSection(localized("Application"));
  form->addSwitch(kPelluxClientPreference_key_SortWithKana, localized("Sort names and companies by their reading"));
  form->addSwitch(kPelluxClientPreference_key_ShowBackgroundError,
                  localized("Show errors of background work in alerts"));
  form->addSwitch(kPelluxClientPreference_key_AutoVersionCheck, localized("Check for a newer version at start"));
  return windowAround(form, localized("Preferences"), parent);
}

QDialog* makeAdvancedPreferenceWindow(PreferenceStore& preferences, QWidget* parent) {
  auto* form = new PreferenceForm(preferences);
  form->addSection(localized("Scanner"));
  // The numbers offered here are the only ones the user can choose; a different stored number
  // shows as a blank box.
  form->addIntegerChoice(kPelluxClientPreference_key_ts860_dpi, localized("Resolution (dpi)"), {200, 300, 400, 600});
  // The step of 0.01 is the finest the field can show, as real fields have two decimals.
  form->addReal(kPelluxClientPreference_key_ts860_width, localized("Scan width (inches)"), 0.5, 4.3, 0.01);
  form->addReal(kPelluxClientPreference_key_ts860_height, localized("Scan length (inches)"), 0.5, 12, 0.01);
  form->addInteger(kPelluxClientPreference_key_ts860_xoffset, localized("Horizontal offset"), 0, 5000);
  form->addInteger(kPelluxClientPreference_key_ts860_yoffset, localized("Vertical offset"), 0, 5000);
  form->addInteger(kPelluxClientPreference_key_ts860_brightness, localized("Brightness"), 0, 65535);
  form->addInteger(kPelluxClientPreference_key_ts860_contrast, localized("Contrast"), 0, 65535);
  form->addInteger(kPelluxClientPreference_key_ts860_highlight, localized("Highlight"), 0, 255);
  form->addInteger(kPelluxClientPreference_key_ts860_shadow, localized("Shadow"), 0, 255);
  form->addReal(kPelluxClientPreference_key_ts860_gamma, localized("Gamma"), 0.1, 10, 0.1);
  form->addInteger(kPelluxClientPreference_key_ts860_scanwait, localized("Pause before reading a card"), 0, 10000,
                   localized(" ms"));
  // The reset works on the store, not on the fields; the form's button reloads them afterwards, so
  // the new values show at once. The lambda holds a reference to the store.
  form->addButton(localized("Reset Scanner Settings"),
                  [&preferences] { PelluxClientPreference::resetScannerProperties(preferences); });
  form->addSection(localized("Service addresses"));
  // Emptying one of these text fields removes the stored entry, which brings the default address
  // back.
  form->addText(kPelluxClientPreference_key_pelluxServerUrlBase, localized("Service base address"));
  form->addText(kPelluxClientPreference_key_pelluxServerUrlForApp, localized("Request address"));
  form->addText(kPelluxClientPreference_key_pelluxServerUrlForUserpage, localized("User page address"));
  form->addSwitch(kPelluxClientPreference_key_pelluxUrlIgnoreSSLCertificateError,
                  localized("Accept any certificate from the request address's host"));
  form->addSection(localized("Updates and help"));
  form->addText(kPelluxClientPreference_key_VersionCheckUrl, localized("Version file address"));
  form->addText("PelluxSupportUrl", localized("Help page address"));
  return windowAround(form, localized("Advanced Preferences"), parent);
}
