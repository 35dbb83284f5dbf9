/*
 * Turns stored settings into service addresses, assembles the default values and takes scanner
 * settings back to them. Defaults are merged from the scanner's map and two bundled resources,
 * then handed to the store, which falls back on them for keys the user has not set. The address
 * lookup reads through that store, so it sees only defaults registered before it runs. A reset
 * deletes the user's values, which lets the registered defaults show again.
 */
#include "prefs/PelluxClientPreference.h"

#include <QFile>

#include "base/Format.h"
#include "base/Localization.h"
#include "base/PropertyList.h"
#include "base/Resources.h"
#include "base/SystemLog.h"
#include "prefs/PreferenceStore.h"

namespace {

// The dictionary of a bundled property-list resource; nothing when it is missing. A damaged
// resource is logged and skipped, so the application still starts.
QVariantMap resourceDictionary(const QString& name, const QStringList& languages) {
  const QString path = Resources::find(name, QStringLiteral("plist"), languages);
  if (path.isEmpty()) return {};
  QFile file(path);
  // A failed open takes the same result type as a failed parse, so both end in the one log call
  // below.
  const PropertyList::ReadResult result = file.open(QIODevice::ReadOnly)
                                              ? PropertyList::read(file.readAll())
                                              : PropertyList::ReadResult{{}, file.errorString()};
  // The type is checked first because toMap() on another type would quietly give an empty map and
  // nothing would be logged.
  if (result.ok() && result.value.metaType().id() == QMetaType::QVariantMap) return result.value.toMap();
  systemLog(formatted(QStringLiteral("Default settings %@ cannot be read: %@"), path,
                      result.ok() ? QStringLiteral("not a dictionary") : result.error));
  return {};
}

}  // namespace

ServiceEndpoints PelluxClientPreference::serviceEndpoints(const PreferenceStore& store) {
  ServiceEndpoints endpoints;
  endpoints.acceptAnyCertificate =
      store.boolValue(QLatin1String(kPelluxClientPreference_key_pelluxUrlIgnoreSSLCertificateError));
  endpoints.allowPlainHttpToRemoteHost =
      store.boolValue(QLatin1String(kPelluxClientPreference_key_pelluxAllowPlainHttpToRemoteHost));
  const QString base = store.stringValue(QLatin1String(kPelluxClientPreference_key_pelluxServerUrlBase));
  const QString app = store.stringValue(QLatin1String(kPelluxClientPreference_key_pelluxServerUrlForApp));
  const QString userPage = store.stringValue(QLatin1String(kPelluxClientPreference_key_pelluxServerUrlForUserpage));
  // stringValue() gives null for a key without text or number. Each address is settled separately,
  // so an explicit app address can go with a user page built from the base. The base is joined as
  // it stands and must bring its own slash: "Halvern/" becomes "Halvern/app/".
  if (!app.isNull())
    endpoints.app = app;
  else if (!base.isNull())
    endpoints.app = base + QStringLiteral("app/");
  if (!userPage.isNull())
    endpoints.userPage = userPage;
  else if (!base.isNull())
    endpoints.userPage = base + QStringLiteral("meishi/");
  return endpoints;
}

QVariantMap PelluxClientPreference::defaultValues(const QStringList& languages, const QVariantMap& scannerDefaults) {
  QVariantMap defaults = scannerDefaults;
  defaults.insert(resourceDictionary(QStringLiteral("UserDefaults"), languages));
  defaults.insert(resourceDictionary(QStringLiteral("LocalizedUserDefaults"), languages));
  return defaults;
}

void PelluxClientPreference::registerDefaults(PreferenceStore& store, const QVariantMap& scannerDefaults) {
  store.registerDefaults(defaultValues(Localization::userLanguages(), scannerDefaults));
}

QStringList PelluxClientPreference::scannerPropertyKeys() {
  // The choice of device, cropping and rotation are not listed, so a reset leaves them as the user
  // set them.
  return {QLatin1String(kPelluxClientPreference_key_ts860_dpi),
          QLatin1String(kPelluxClientPreference_key_ts860_width),
          QLatin1String(kPelluxClientPreference_key_ts860_height),
          QLatin1String(kPelluxClientPreference_key_ts860_xoffset),
          QLatin1String(kPelluxClientPreference_key_ts860_yoffset),
          QLatin1String(kPelluxClientPreference_key_ts860_brightness),
          QLatin1String(kPelluxClientPreference_key_ts860_contrast),
          QLatin1String(kPelluxClientPreference_key_ts860_highlight),
          QLatin1String(kPelluxClientPreference_key_ts860_shadow),
          QLatin1String(kPelluxClientPreference_key_ts860_gamma),
          QLatin1String(kPelluxClientPreference_key_ts860_scanwait),
          QLatin1String(kPelluxClientPreference_key_jpegCompressionFactor)};
}

std::optional<PelluxError> PelluxClientPreference::resetScannerProperties(PreferenceStore& store) {
  // One call for all keys means one locked update and one file write.
  return store.removeValues(scannerPropertyKeys());
}
