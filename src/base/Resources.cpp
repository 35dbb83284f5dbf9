/*
 * Looks for a resource file in language folders under a root path, then in the root itself. The
 * root may be replaced while other threads search, so a mutex guards it.
 */
#include "base/Resources.h"

#include <QFileInfo>
#include <mutex>

namespace {

std::mutex rootLock;
QString rootFolder = QStringLiteral(":/resources");

// "ja-JP" is looked for as "ja_JP" and then "ja".
QStringList languageFolders(const QStringList& languages) {
  QStringList folders;
  for (QString language : languages) {
    language.replace(u'-', u'_');
    // Each pass drops the last part: "zh-Hant-TW" gives zh_Hant_TW, zh_Hant, then zh. The loop
    // ends when no underscore is left past the first character.
    while (!language.isEmpty()) {
      if (!folders.contains(language)) folders << language;
      const qsizetype cut = language.lastIndexOf(u'_');
      language = cut > 0 ? language.left(cut) : QString();
    }
  }
  return folders;
}

}  // namespace

namespace Resources {

QString root() {
  std::lock_guard locker(rootLock);
  return rootFolder;
}

void setRoot(const QString& folder) {
  std::lock_guard locker(rootLock);
  rootFolder = folder;
}

QString find(const QString& name, const QString& type, const QStringList& languages) {
  // Copied once, so a concurrent setRoot cannot split one search between two folders.
  const QString base = root();
  const QString file = name + u'.' + type;
  for (const QString& folder : languageFolders(languages)) {
    const QString path = base + u'/' + folder + u'/' + file;
    if (QFileInfo::exists(path)) return path;
  }
  const QString path = base + u'/' + file;
  return QFileInfo::exists(path) ? path : QString();
}

}  // namespace Resources
