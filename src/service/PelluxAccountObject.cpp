/*
 * Reads, writes and describes the account maps, which share one settings dictionary keyed by mail
 * address, so that saving one map reads the whole dictionary, changes a single entry and writes
 * everything back.
 */
#include "service/PelluxAccountObject.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "prefs/PreferenceStore.h"

namespace {
const QString kAccounts = QStringLiteral("accounts");
}

QString PelluxAccountObject::key_lastUpdateTimeForFileStatus(const std::optional<QString>& filter) {
  return filter ? key_lastUpdateTime() + formatted(QStringLiteral("_%@"), *filter) : key_lastUpdateTime();
}

std::optional<QVariantMap> PelluxAccountObject::loadAccountForAccountId(const PreferenceStore& preferences,
                                                                        const std::optional<QString>& mailaddress) {
  if (!mailaddress) return std::nullopt;
  const QVariant stored = preferences.dictionaryValue(kAccounts).value(*mailaddress);
  // A missing entry gives an invalid variant, and a value of another type is not taken as a map:
  // both mean no account, while a stored empty map is one.
  if (stored.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  return stored.toMap();
}

void PelluxAccountObject::saveAccount(PreferenceStore& preferences, const std::optional<QVariantMap>& account,
                                      const std::optional<QString>& mailaddress) {
  if (!mailaddress) return;
  QVariantMap accounts = preferences.dictionaryValue(kAccounts);
  if (account)
    accounts.insert(*mailaddress, *account);
  else
    accounts.remove(*mailaddress);
  preferences.setValue(kAccounts, accounts);
}

QString PelluxAccountObject::accountDescription(const std::optional<QVariantMap>& account) {
  if (!account) return localized(QStringLiteral("Please log in PELLUX."));
  const QString aid = account->value(key_aid()).toString();
  // A map without an identifier still counts as logged in; the line then leaves the account out.
  if (aid.isEmpty()) return localized(QStringLiteral("Logged in to PELLUX."));
  return formatted(localized(QStringLiteral("Logged in to PELLUX (account %@).")), aid);
}
