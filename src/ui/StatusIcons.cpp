/*
 * Looks up an icon by file name among the bundled resources and caches each one it finds; names
 * without a file are looked up again on the next call.
 */
#include "ui/StatusIcons.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

namespace StatusIcons {

QIcon icon(const QString& name) {
  static QHash<QString, QIcon> registered;
  if (const auto found = registered.constFind(name); found != registered.cend()) return *found;
  const QFileInfo file(name);
  const QString base = QStringLiteral(":/status_icon/") + file.completeBaseName();
  const QString path = base + QLatin1Char('.') + file.suffix();
  // Only a bare file name passes: "sub/a.png" has the file name "a.png", differs from it, and
  // gives a null icon.
  if (file.fileName() != name || !QFile::exists(path)) return {};
  QIcon made(path);
  if (const QString sharp = base + QStringLiteral("@2x.") + file.suffix(); QFile::exists(sharp)) made.addFile(sharp);
  if (QImageReader::supportedImageFormats().contains("svg")) made.addFile(base + QStringLiteral(".svg"));
  return *registered.insert(name, made);
}

}  // namespace StatusIcons
