/*
 * Turns English keys into translated text through one process-wide translator that is loaded at
 * the first lookup. Lookups share the table's lock while a change of language takes it alone, so a
 * translator is not destroyed in the middle of a lookup. Lookups in a named language go through a
 * separate cache with its own mutex and leave that table as it is.
 */
#include "base/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

constexpr char kContext[] = "Quillory";
constexpr char kTranslationFolder[] = ":/i18n";

struct Table {
  std::shared_mutex lock;
  std::unique_ptr<QTranslator> translator;
  std::once_flag loaded;
};

Table& table() {
  static Table instance;
  return instance;
}

std::unique_ptr<QTranslator> loadTranslator(const QStringList& languages) {
  auto translator = std::make_unique<QTranslator>();
  for (QString language : languages) {
    language.replace(u'-', u'_');
    // Drops one subtag at a time: "ja-JP" is tried as quillory_ja_JP, then as quillory_ja.
    while (!language.isEmpty()) {
      if (translator->load(QStringLiteral("quillory_") + language, QLatin1String(kTranslationFolder)))
        return translator;
      const qsizetype cut = language.lastIndexOf(u'_');
      language = cut > 0 ? language.left(cut) : QString();
    }
  }
  if (translator->load(QStringLiteral("quillory_en"), QLatin1String(kTranslationFolder))) return translator;
  return nullptr;
}

void ensureLoaded() {
  std::call_once(table().loaded, [] {
    auto translator = loadTranslator(Localization::userLanguages());
    std::unique_lock locker(table().lock);
    if (!table().translator) table().translator = std::move(translator);
  });
}

}  // namespace

QString localized(const QString& key) {
  ensureLoaded();
  std::shared_lock locker(table().lock);
  if (!table().translator) return key;
  const QString text = table().translator->translate(kContext, key.toUtf8().constData());
  return text.isEmpty() ? key : text;
}

namespace Localization {

void useLanguages(const QStringList& languages) {
  // Uses up the first-time load, so a later lookup cannot put the system languages in place of
  // this choice, even when it yields no translator.
  ensureLoaded();
  // Loading comes before the lock, so lookups in other threads wait just for the swap.
  auto translator = loadTranslator(languages);
  std::unique_lock locker(table().lock);
  table().translator = std::move(translator);
}

QString localizedIn(const QString& language, const QString& key) {
  static std::mutex lock;
  static std::map<QString, std::unique_ptr<QTranslator>> tables;
  const std::lock_guard locker(lock);
  // The cache key is the language as given; an entry left null is tried again at the next call.
  std::unique_ptr<QTranslator>& translator = tables[language];
  if (!translator) translator = loadTranslator({language});
  const QString text = translator ? translator->translate(kContext, key.toUtf8().constData()) : QString();
  return text.isEmpty() ? key : text;
}

QStringList userLanguages() { return QLocale::system().uiLanguages(); }

void installQtTranslations() {
  auto* qt = new QTranslator(QCoreApplication::instance());
  if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
}

}  // namespace Localization
