#pragma once

#include <QString>
#include <QStringList>

// The localized strings table. Every text the user sees is an English key looked up here; a key
// without an entry stands for itself.
QString localized(const QString& key);
// The same for a key written in the source (UTF-8).
inline QString localized(const char* key) { return localized(QString::fromUtf8(key)); }

namespace Localization {

// Loads the table for the first of the given languages that has one (for example "ja-JP" or
// "ja"), falling back to English. Without a call, the system's user-interface languages are used
// at the first lookup. Safe to call again, for example when the user changes the language.
void useLanguages(const QStringList& languages);

// The key's text in the given language ("en", "ja"), whatever language is in use.
QString localizedIn(const QString& language, const QString& key);

// The user's interface languages, most preferred first.
QStringList userLanguages();

// Installs Qt's own translations (the buttons of its dialogs, its context menus) for the user's
// languages in the running application; English stays when none is installed.
void installQtTranslations();

}  // namespace Localization
