/*
 * Keeps the simulated device's state as plain files in one folder. Queries go back to the disk on
 * each call, since a folder object holds nothing but its path, so a change made there by hand or
 * by another program shows at the next call. A claim is an open descriptor with a file lock on it:
 * taking it locks first and then writes the holder's name, and closing the descriptor gives it up.
 */
#include "ts860/sim/SimFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdlib>
#include <utility>

SimFolder::SimFolder(QString path) : path_(std::move(path)) {}

bool SimFolder::exists() const { return QFileInfo(path_).isDir(); }

bool SimFolder::attached() const { return QFileInfo::exists(path_ + QLatin1String("/attached")); }

std::optional<ts860_device_entry> SimFolder::attachedDevice() const {
  QFile file(path_ + QLatin1String("/attached"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> ids = file.read(64).trimmed().split(':');
  // These ids stand unless both halves parse as hex and fit 16 bits: "0A82:12345" leaves both at
  // the default, as does an empty file.
  ts860_device_entry device{0x0A82, 0x8111, 0};
  bool vendorRead = false, productRead = false;
  if (ids.size() == 2) {
    const uint vendor = ids[0].toUInt(&vendorRead, 16), product = ids[1].toUInt(&productRead, 16);
    if (vendorRead && productRead && vendor <= 0xFFFF && product <= 0xFFFF)
      device = {uint16_t(vendor), uint16_t(product), 0};
  }
  return device;
}

void SimFolder::detach() const { QFile::remove(path_ + QLatin1String("/attached")); }

QString SimFolder::firstCard() const {
  QDir hopper(path_ + QLatin1String("/hopper"));
  const QStringList names = hopper.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names)
    if (!name.startsWith(QLatin1Char('.'))) return hopper.filePath(name);  // hidden files are not cards
  return {};
}

bool SimFolder::eject(const QString& card) const {
  QDir folder(path_);
  if (!folder.mkpath(QStringLiteral("done"))) return false;
  const QString target = folder.filePath(QLatin1String("done/") + QFileInfo(card).fileName());
  QFile::remove(target);  // a card of the same name fed twice: the newer one stays
  // QFile::rename does not overwrite, so a file of that name still in done/ would make it fail.
  return QFile::rename(card, target);
}

std::map<std::string, double> SimFolder::numbers(const QString& name) const {
  std::map<std::string, double> values;
  QFile file(path_ + QLatin1Char('/') + name);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
    if (line.isEmpty()) continue;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A key alone counts as 1, and "noise 3 # more" gives 3; three words, or a value that is no
    // number, leave ok false. A key given twice keeps its last value.
    bool ok = parts.size() <= 2;
    const double value = parts.size() == 2 ? parts[1].toDouble(&ok) : 1.0;
    if (ok)
      values[parts[0].toStdString()] = value;
    else
      log("settings: " + name.toStdString() + ": cannot read \"" + line.toStdString() + "\"");
  }
  return values;
}

void SimFolder::log(const std::string& line) const {
  QFile file(path_ + QLatin1String("/log"));
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  file.write(line.c_str());
  file.write("\n");
}

namespace {

QString claimPath(const SimFolder& folder) { return folder.path() + QLatin1String("/claim"); }

std::string readHolder(int descriptor) {
  char text[256];
  const ssize_t length = pread(descriptor, text, sizeof text - 1, 0);
  return length > 0 ? QByteArray(text, int(length)).trimmed().toStdString() : std::string();
}

}  // namespace

std::optional<SimClaim> SimClaim::take(const SimFolder& folder, std::string* holder) {
  // Opened without O_TRUNC, because the file may hold the present holder's name, which must
  // survive a refused attempt.
  const int descriptor = ::open(QFile::encodeName(claimPath(folder)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return std::nullopt;
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (holder) *holder = readHolder(descriptor);
    ::close(descriptor);
    return std::nullopt;
  }
  const std::string name = std::to_string(getpid()) + ' ' + program_invocation_short_name + '\n';
  // The lock alone makes the claim, so it stands even when the name cannot be written.
  if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, name.data(), name.size(), 0) < 0)
    folder.log("claim: the holder could not be written");
  return SimClaim(descriptor);
}

std::string SimClaim::holderOf(const SimFolder& folder) {
  const int descriptor = ::open(QFile::encodeName(claimPath(folder)).constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  std::string holder = readHolder(descriptor);
  ::close(descriptor);
  // A name left by a process that has ended says nothing. (The lock itself is not touched: a
  // moment's lock taken here to look would refuse a third program that claims it just then.)
  const pid_t pid = pid_t(std::strtol(holder.c_str(), nullptr, 10));
  // Signal 0 only tests for the process. ESRCH means it is gone; a refusal because it belongs to
  // another user still proves it exists. Zero and negative ids are caught first, as kill would
  // take them for process groups.
  if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) return {};
  return holder;
}

// The name stays in the file; holderOf sees that nobody holds the claim any more.
SimClaim::~SimClaim() {
  // A moved-from claim holds -1, so the descriptor is closed once, by its last owner.
  if (descriptor_ >= 0) ::close(descriptor_);
}
