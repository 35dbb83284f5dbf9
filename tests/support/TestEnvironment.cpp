#include "TestEnvironment.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>
#include <QtGlobal>

namespace TestEnvironment {

namespace {
// A function-local static: the folder is made at the first call and removed with its contents at
// normal program exit.
QTemporaryDir& root() {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillory-test-XXXXXX"));
  return folder;
}
}  // namespace

void isolateUserFolders() {
  const QString base = root().path();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const QString folder = base + u'/' + QLatin1String(name);
    QDir().mkpath(folder);
    qputenv(name, folder.toUtf8());
  }
  // SANE sees its virtual devices only (test and pnm): quick to find, and the same on every machine.
  const QString sane = base + QStringLiteral("/sane");
  QDir().mkpath(sane);
  QFile backends(sane + QStringLiteral("/dll.conf"));
  if (backends.open(QIODevice::WriteOnly)) backends.write("test\npnm\n");
  qputenv("SANE_CONFIG_DIR", sane.toUtf8());
  qputenv("LANGUAGE", "en");
  qputenv("LC_ALL", "C.UTF-8");
}

QString freshFolder() {
  const QString folder = root().path() + QStringLiteral("/f-") + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(folder);
  return folder;
}

qint64 inodeOf(const QString& path) {
  struct stat info;
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_ino) : -1;
}

QString writeImageFile(const QString& path) {
  // Each picture differs from the one before by a pixel: the same picture imported twice is
  // refused, and tests that import several cards mean several pictures.
  static int written = 0;
  QImage image(90, 55, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 20; y < 30; ++y)
    for (int x = 10; x < 80; ++x) image.setPixel(x, y, qRgb(20, 20, 20));
  image.setPixel(written % 90, 50, qRgb(written / 90 % 256, 128, 128));
  ++written;
  image.save(path);
  return path;
}

qint64 peakMemoryMiB(bool reset) {
  if (reset) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 makes Linux set the peak resident size back to the current one.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  }
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = status.readAll();
  const qsizetype at = text.indexOf("VmHWM:");
  // Six characters skip "VmHWM:"; the line gives kB, so "20480 kB" becomes 20.
  return text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ').value(0).toLongLong() / 1024;
}

}  // namespace TestEnvironment
