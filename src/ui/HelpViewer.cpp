/*
 * Loads the localized help page from the program's resources into a text browser inside a plain
 * dialog.
 */
#include "ui/HelpViewer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "base/Localization.h"
#include "base/Resources.h"

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("helpViewer"));
  setWindowTitle(localized(QStringLiteral("Quillory Help")));
  auto* page = new QTextBrowser(this);
  // Without this the text browser would try to load a web link itself instead of handing it to the
  // desktop.
  page->setOpenExternalLinks(true);
  QFile file(Resources::find(QStringLiteral("Help"), QStringLiteral("html"), Localization::userLanguages()));
  // When the file cannot be opened, the window still appears, with an empty page.
  if (file.open(QIODevice::ReadOnly)) page->setHtml(QString::fromUtf8(file.readAll()));
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(localized(QStringLiteral("Close")), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(page);
  layout->addWidget(buttons);
  resize(640, 720);
}
