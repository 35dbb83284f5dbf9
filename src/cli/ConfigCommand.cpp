/*
 * Reads, lists, stores and removes settings as text on the command line. Storing converts the text
 * by the type of the key's registered default, or by its look when there is none, and then lets
 * SettingChecks refuse the value before the store sees it. Printing goes the other way, from the
 * stored value to one piece of text. Each helper prints its own error and returns the exit status,
 * which the command passes on unchanged.
 */
#include "cli/ConfigCommand.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <optional>

#include "base/VariantText.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "errors/PelluxError.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "prefs/SettingChecks.h"

namespace {

// Lists and maps become compact JSON, which keeps each on a single output line; other values pass
// through their JSON form to become plain text.
QString valueText(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QVariantList:
      return QString::fromUtf8(QJsonDocument(jsonFromVariant(value).toArray()).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantMap:
      return QString::fromUtf8(QJsonDocument(jsonFromVariant(value).toObject()).toJson(QJsonDocument::Compact));
    default:
      return jsonFromVariant(value).toVariant().toString();
  }
}

// Case and surrounding blanks do not matter, so " Yes " is true. Any other word gives no value
// instead of counting as false.
std::optional<bool> parseBool(const QString& text) {
  const QString lower = text.trimmed().toLower();
  if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("1")) return true;
  if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("0")) return false;
  return std::nullopt;
}

// Well-formed JSON of the other kind is refused just like malformed text: with wantArray set,
// {"a":1} gives an invalid value.
QVariant parseJson(const QString& text, bool wantArray) {
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (wantArray && document.isArray()) return document.array().toVariantList();
  if (!wantArray && document.isObject()) return document.object().toVariantMap();
  return {};
}

// The text as a value of the given type; invalid when it does not read as one.
QVariant parseAs(const QMetaType& type, const QString& text) {
  bool ok = false;
  switch (type.id()) {
    case QMetaType::Bool:
      if (auto flag = parseBool(text)) return *flag;
      return {};
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
      // Text such as "12.5", an empty string or a number beyond 64 bits leaves ok false, and the
      // value is then invalid, not 0.
      const qlonglong number = text.trimmed().toLongLong(&ok);
      return ok ? QVariant(number) : QVariant();
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = text.trimmed().toDouble(&ok);
      return ok ? QVariant(number) : QVariant();
    }
    case QMetaType::QDateTime: {
      const QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
      return date.isValid() ? QVariant(date) : QVariant();
    }
    case QMetaType::QByteArray: {
      // Aborting on errors matters: the default decoding skips characters outside the alphabet, so
      // a mistyped value would be stored as different bytes.
      auto data = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      return data ? QVariant(*data) : QVariant();
    }
    case QMetaType::QVariantList:
      return parseJson(text, true);
    case QMetaType::QVariantMap:
      return parseJson(text, false);
    default:
      return text;
  }
}

// Without a registered default: true/false as a boolean, a decimal integer as an integer, else text.
QVariant parseUntyped(const QString& text) {
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  // The pattern is needed because toLongLong also accepts surrounding blanks. "+7" becomes the
  // integer 7, " 7" stays text, and twenty nines stay text too, since they match the pattern but
  // overflow the conversion.
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  bool ok = false;
  const qlonglong number = text.toLongLong(&ok);
  if (ok && integer.match(text).hasMatch()) return number;
  return text;
}

// The cases mirror those of parseAs, so that a refusal names the form that parseAs would have
// accepted. A type added there needs its wording here.
QString typeName(const QMetaType& type) {
  switch (type.id()) {
    case QMetaType::Bool:
      return QStringLiteral("a boolean (true or false)");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return QStringLiteral("an integer");
    case QMetaType::Double:
    case QMetaType::Float:
      return QStringLiteral("a number");
    case QMetaType::QDateTime:
      return QStringLiteral("an ISO 8601 date");
    case QMetaType::QByteArray:
      return QStringLiteral("Base64 data");
    case QMetaType::QVariantList:
      return QStringLiteral("a JSON array");
    case QMetaType::QVariantMap:
      return QStringLiteral("a JSON object");
    default:
      return QStringLiteral("text");
  }
}

int fail(const PelluxError& error) {
  Cli::error(PelluxError::messageWithPelluxError(error, true));
  return Cli::kFailure;
}

int printValue(PreferenceStore& store, const QString& key) {
  const QVariant value = store.value(key);
  if (!value.isValid()) {
    Cli::error(QStringLiteral("%1 is not set.").arg(key));
    return Cli::kFailure;
  }
  Cli::out(valueText(value));
  return Cli::kSuccess;
}

// A key the program does not know is most likely misspelt: it is stored only when forced.
int storeValue(PreferenceStore& store, const QString& key, const QString& text, bool force) {
  // With force only this check is skipped; the type check and the refusal below still apply.
  if (!force && !SettingChecks::isKnown(store, key)) {
    const QString closest = SettingChecks::closestKey(store, key);
    Cli::error(QStringLiteral("%1 is not a setting Quillory knows%2; --force stores it anyway.")
                   .arg(key, closest.isEmpty() ? QString() : QStringLiteral(" (did you mean %1?)").arg(closest)));
    return Cli::kFailure;
  }
  const QVariant registered = store.registeredDefaults().value(key);
  // parseUntyped always returns a valid value, so the type error below arises only for a key with
  // a registered default, whose type it can name.
  const QVariant value = registered.isValid() ? parseAs(registered.metaType(), text) : parseUntyped(text);
  if (!value.isValid()) {
    Cli::error(QStringLiteral("%1 takes %2; \"%3\" is not one.").arg(key, typeName(registered.metaType()), text));
    return Cli::kFailure;
  }
  if (const std::optional<QString> refused = SettingChecks::refusal(key, value)) {
    Cli::error(QStringLiteral("%1 \"%2\" is not stored.").arg(*refused, text));
    return Cli::kFailure;
  }
  if (auto error = store.setValue(key, value)) return fail(*error);
  return Cli::kSuccess;
}

// Long values (calibration data, window layouts) are cut in the list; config KEY prints them whole.
QString shortened(const QString& text) {
  // A text of 72 characters is printed whole; one of 100 is cut to its first 60, followed by the
  // note giving 100 as the full length.
  constexpr qsizetype kLongest = 72;
  if (text.size() <= kLongest) return text;
  return QStringLiteral("%1… (%2 characters; quillory-cli config KEY prints it)")
      .arg(text.left(kLongest - 12))
      .arg(text.size());
}

int listValues(PreferenceStore& store) {
  const QVariantMap own = store.userValues();
  const QVariantMap defaults = store.registeredDefaults();
  // A key that is both set and registered appears in both lists; it is printed once, with the
  // user's value.
  QStringList keys = own.keys() + defaults.keys();
  keys.removeDuplicates();
  keys.sort();
  for (const QString& key : keys) {
    const bool isOwn = own.contains(key);
    Cli::out(QStringLiteral("%1 = %2 (%3)")
                 .arg(key, shortened(valueText(isOwn ? own.value(key) : defaults.value(key))),
                      isOwn ? QStringLiteral("user") : QStringLiteral("default")));
  }
  return Cli::kSuccess;
}

}  // namespace

int runConfigCommand(const QStringList& arguments) {
  CliSession session;
  PreferenceStore& store = session.application.preferences();
  if (arguments.size() == 1 && arguments[0] == QLatin1String("--list")) return listValues(store);
  if (arguments.size() == 2 && arguments[0] == QLatin1String("--unset")) {
    if (auto error = store.removeValue(arguments[1])) return fail(*error);
    return Cli::kSuccess;
  }
  // A lone argument starting with a dash is not taken for a key, so a mistyped option ends in the
  // usage message instead of "is not set".
  if (arguments.size() == 1 && !arguments[0].startsWith(u'-')) return printValue(store, arguments[0]);
  QStringList rest = arguments;
  // The option may stand anywhere among the arguments, but only its first occurrence is removed.
  // "KEY --force" leaves one argument and so ends in the usage message.
  const bool force = rest.removeOne(QStringLiteral("--force"));
  // Only the key is checked for a leading dash, which lets a negative number such as -5 be given
  // as the value.
  if (rest.size() == 2 && !rest[0].startsWith(u'-')) return storeValue(store, rest[0], rest[1], force);
  Cli::error(QStringLiteral("usage: quillory-cli config KEY [VALUE] [--force] | --unset KEY | --list"));
  return Cli::kUsage;
}
