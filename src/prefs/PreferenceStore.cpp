/*
 * Keeps the user's settings in memory, backed by a property-list file, with registered defaults
 * behind them. A lookup takes a shared lock and tries the user's values before the defaults; the
 * typed getters convert what it returns. Edits to the user's values go through one routine that
 * holds the exclusive lock and a lock file, rereads the file if its stamp has changed, applies the
 * edits and writes the whole dictionary back. A file that cannot be read leaves the user's values
 * empty and is moved aside before the next write.
 */
#include "prefs/PreferenceStore.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/AppInfo.h"
#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/PropertyList.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"

PreferenceStore::PreferenceStore(const QString& path) : path_(path) {
  std::unique_lock locker(lock_);
  loadLocked();
}

QString PreferenceStore::userStorePath() {
  // The generic location has no application part, so the organization folder and file name are
  // added here.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
         QLatin1String(AppInfo::kOrganizationFolder) + u'/' + QLatin1String(AppInfo::kApplicationName) +
         QStringLiteral(".plist");
}

std::optional<PelluxError> PreferenceStore::loadLocked() {
  // Taken before reading: if the file changes meanwhile, the stamp is already out of date and the
  // next change() rereads it.
  stamp_ = currentStamp();
  loadError_.clear();
  QFile file(path_);
  if (!file.exists()) {
    values_.clear();
    return std::nullopt;
  }
  QString problem;
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
  } else {
    const PropertyList::ReadResult result = PropertyList::read(file.readAll());
    if (!result.ok())
      problem = result.error;
    else if (result.value.metaType().id() != QMetaType::QVariantMap)
      problem = QStringLiteral("the file does not hold a dictionary");
    else
      values_ = result.value.toMap();
  }
  if (problem.isEmpty()) return std::nullopt;
  values_.clear();
  loadError_ = problem;
  const PelluxError error = PelluxError::pelluxErrorWithFilePath(path_, std::nullopt, problem);
  systemLog(formatted(QStringLiteral("Settings file %@ cannot be read (%@); it is kept and the defaults apply."), path_,
                      problem));
  return error;
}

std::optional<PelluxError> PreferenceStore::moveUnreadableAsideLocked() {
  // The name is exact to the second, and QFile::rename does not overwrite, so a second move within
  // that second fails with an error and keeps both files.
  const QString aside = path_ + QStringLiteral(".unreadable-") +
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!QFile::rename(path_, aside)) return PelluxError::pelluxErrorWithFilePath(aside);
  systemLog(formatted(QStringLiteral("The unreadable settings file was moved to %@."), aside));
  loadError_.clear();
  return std::nullopt;
}

std::optional<PelluxError> PreferenceStore::change(const QVariantMap& changes) {
  std::unique_lock locker(lock_);
  // The lock file lies beside the settings file, so the folder must exist before locking.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Another process's change between our reading and our writing is taken in, not written over.
  const FileLock betweenProcesses(path_ + QStringLiteral(".lock"));
  // If another process stored one key and this call sets a different one, both end up in the file.
  // A failed reload is not returned here; loadError_ carries it to the check below.
  if (currentStamp() != stamp_) loadLocked();
  QVariantMap updated = values_;
  for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
    // An invalid variant stands for removal, which is how removeValue() and removeValues() use
    // this routine.
    if (it.value().isValid())
      updated.insert(it.key(), it.value());
    else
      updated.remove(it.key());
  }
  // Converted before values_ is assigned, so a value the format cannot hold is refused with
  // neither the edit in memory nor the file written.
  const PropertyList::WriteResult document = PropertyList::write(updated);
  if (!document.ok()) return PelluxError::pelluxErrorWithCode(kPelluxError_Code_Parameter, document.error);
  values_ = updated;
  // Has to come before the write, which would otherwise replace the unreadable file. If the move
  // fails, nothing is written.
  if (!loadError_.isEmpty()) {
    if (auto error = moveUnreadableAsideLocked()) return error;
  }
  if (const std::optional<QString> failure = writeFileAtomically(path_, document.document)) {
    const PelluxError error = PelluxError::pelluxErrorWithFilePath(path_, std::nullopt, *failure);
    logPelluxError(error);
    return error;
  }
  // Without the new stamp, our own write would look like another process's change and force a
  // reread next time.
  stamp_ = currentStamp();
  return std::nullopt;
}

std::optional<PelluxError> PreferenceStore::setValue(const QString& key, const QVariant& value) {
  if (!value.isValid()) return removeValue(key);
  return change({{key, value}});
}

std::optional<PelluxError> PreferenceStore::removeValue(const QString& key) { return change({{key, QVariant()}}); }

std::optional<PelluxError> PreferenceStore::removeValues(const QStringList& keys) {
  QVariantMap changes;
  for (const QString& key : keys) changes.insert(key, QVariant());
  return change(changes);
}

std::optional<PelluxError> PreferenceStore::synchronize() {
  // Rereads whatever the stamp says; the file's content replaces the values in memory.
  std::unique_lock locker(lock_);
  return loadLocked();
}

QString PreferenceStore::loadError() const {
  std::shared_lock locker(lock_);
  return loadError_;
}

void PreferenceStore::registerDefaults(const QVariantMap& defaults) {
  std::unique_lock locker(lock_);
  defaults_.insert(defaults);
}

QVariantMap PreferenceStore::registeredDefaults() const {
  std::shared_lock locker(lock_);
  return defaults_;
}

QVariant PreferenceStore::value(const QString& key) const {
  std::shared_lock locker(lock_);
  const auto own = values_.constFind(key);
  if (own != values_.cend()) return *own;
  // A key found in neither map gives an invalid variant, which the typed getters turn into false,
  // zero, a null string or an empty container.
  return defaults_.value(key);
}

QVariant PreferenceStore::userValue(const QString& key) const {
  std::shared_lock locker(lock_);
  return values_.value(key);
}

QVariantMap PreferenceStore::userValues() const {
  std::shared_lock locker(lock_);
  return values_;
}

namespace {

bool isNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool PreferenceStore::boolValue(const QString& key) const {
  const QVariant v = value(key);
  // Any nonzero number is true, even 0.5. Text must be "yes", "true" or a nonzero whole number, so
  // "0.5" as text is false.
  if (isNumber(v)) return v.toDouble() != 0;
  if (v.metaType().id() != QMetaType::QString) return false;
  const QString text = v.toString().trimmed().toLower();
  return text == QLatin1String("yes") || text == QLatin1String("true") || text.toLongLong() != 0;
}

qint64 PreferenceStore::integerValue(const QString& key) const {
  const QVariant v = value(key);
  // The cast cuts off the fraction, where QVariant's own toLongLong() would round: 2.7 gives 2.
  // Text takes the same route, so "2.7" also gives 2, and unreadable text gives 0.
  if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) return qint64(v.toDouble());
  if (isNumber(v)) return v.toLongLong();
  if (v.metaType().id() == QMetaType::QString) return qint64(v.toString().trimmed().toDouble());
  return 0;
}

double PreferenceStore::doubleValue(const QString& key) const {
  const QVariant v = value(key);
  if (isNumber(v)) return v.toDouble();
  if (v.metaType().id() == QMetaType::QString) return v.toString().trimmed().toDouble();
  return 0;
}

QString PreferenceStore::stringValue(const QString& key) const {
  const QVariant v = value(key);
  if (v.metaType().id() == QMetaType::QString) return v.toString();
  // isNumber() counts a bool as a number, so it is excluded here and yields a null string.
  if (isNumber(v) && v.metaType().id() != QMetaType::Bool) return textOf(v);
  return QString();
}

QByteArray PreferenceStore::dataValue(const QString& key) const {
  const QVariant v = value(key);
  // Only an exact byte array counts; text under the key is not converted to bytes. The list and
  // dictionary getters below are equally strict.
  return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList PreferenceStore::arrayValue(const QString& key) const {
  const QVariant v = value(key);
  return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap PreferenceStore::dictionaryValue(const QString& key) const {
  const QVariant v = value(key);
  return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}
