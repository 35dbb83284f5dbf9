// The local service's handling of a request body: the markup limits, the parse, and every method
// for an account whose password the seeds carry.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Accounts.h"
#include "FileStore.h"
#include "ProtocolHandler.h"
#include "Recognizer.h"
#include "base/MarkupLimits.h"

namespace {

struct Service {
  Service() {
    QString error;
    accounts.add(QStringLiteral("fuzz@example.jp"), QStringLiteral("pw"), &error);
    files.load();
  }
  QTemporaryDir folder;
  Accounts accounts{folder.path() + QStringLiteral("/accounts.plist")};
  FileStore files{folder.path(), 0};
  FixtureRecognizer recognizer{folder.path() + QStringLiteral("/fixtures")};
  ProtocolHandler protocol{accounts, files, recognizer, [] { return qint64(1'800'000'000'000); }};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Service service;
  const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
  if (markupExceeds(body)) return 0;  // answered with 413 before any parsing
  (void)service.protocol.handle(body);
  return 0;
}
