// quillory-ocr-server: the local Pellux service.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>

#include "Accounts.h"
#include "Certificate.h"
#include "FileStore.h"
#include "HttpServer.h"
#include "ProtocolHandler.h"
#include "Recognizer.h"
#include "base/AppInfo.h"
#include "base/QuitOnSignal.h"

namespace {

const char kUsage[] =
    "Usage: quillory-ocr-server --data DIR [--listen ADDRESS:PORT] [--tls-cert FILE --tls-key FILE]\n"
    "                           [--fixtures DIR] [--processing-ms N] [--test-controls]\n"
    "       quillory-ocr-server --data DIR add-account MAIL      (the password is read from standard input)\n"
    "       quillory-ocr-server --data DIR make-certificate      (writes DIR/tls/certificate.pem and key.pem)\n"
    "       quillory-ocr-server recognize IMAGE...               (prints what is read on each card)\n"
    "\n"
    "Serves the Pellux service protocol at /Halvern/app/ and the user pages at /Halvern/meishi/\n"
    "(default address 127.0.0.1:8860). Uploaded cards are read by OCR on this machine; with --fixtures\n"
    "their fields come instead from the fixture folder: one property list per image, named by the\n"
    "image's SHA-256. A card is committed once it is read and --processing-ms milliseconds have passed\n"
    "since its upload (default 0, or 3000 with --fixtures).\n"
    "\n"
    "recognize prints one JSON line per image: {\"file\", \"fields\" (type number -> text), \"rotation\"\n"
    "(the clockwise turn in degrees that shows the card upright), \"ms\"}.\n";

// Raises this process's open-files limit as far as it may go and gives how many connections the
// server can hold with room left for its own files.
qsizetype connectionsAllowed() {
  rlimit limit{};
  // Without a known limit, 960 is what the sum below gives for a limit of 1024.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 960;
  // A process may raise its soft limit to the hard one without privileges. The limit is read back
  // afterwards, so that the count rests on what is in force even if the raise was refused.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  constexpr rlim_t kReserved = 64, kMost = 65536;
  // Both terms are capped by the limit, so the unsigned subtraction cannot wrap below zero: a
  // limit of 1024 gives 1024 - 64 = 960, a limit of 40 gives 40 - 40 = 0, and an unlimited one
  // gives 65536 - 64 = 65472.
  return qsizetype(std::min(limit.rlim_cur, kMost) - std::min(limit.rlim_cur, kReserved));
}

// Hands the status back so that a caller can report and return in one statement: 1 when the work
// failed, 2 when the command line was wrong.
int fail(const QString& message, int status = 1) {
  std::fprintf(stderr, "quillory-ocr-server: %s\n", message.toUtf8().constData());
  return status;
}

// Reads each image and prints what was read, one JSON line an image.
int recognize(const QStringList& images) {
  if (images.isEmpty()) return fail(QStringLiteral("recognize needs at least one image"), 2);
  if (const QString reason = OcrRecognizer::unavailableReason(); !reason.isEmpty()) return fail(reason);
  OcrRecognizer recognizer;
  int status = 0;
  for (const QString& path : images) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      // An unreadable image does not stop the rest, but the exit status stays 1 even if all later
      // images are read.
      status = fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
      continue;
    }
    const QByteArray image = file.readAll();
    QElapsedTimer timer;
    // Started after the file is in memory, so "ms" covers decoding and reading only. The
    // availability check above has already made this thread's OCR engines, so their loading does
    // not count towards the first image.
    timer.start();
    const Recognition recognition = recognizer.read(image);
    QJsonObject fields;
    for (auto it = recognition.fields.cbegin(); it != recognition.fields.cend(); ++it)
      fields.insert(QString::number(it.key()), it.value());
    const QJsonObject line{{QStringLiteral("file"), QFileInfo(path).fileName()},
                           {QStringLiteral("fields"), fields},
                           {QStringLiteral("rotation"), recognition.rotation},
                           {QStringLiteral("ms"), timer.elapsed()}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    // Flushed line by line, so that a program reading from a pipe gets each result as soon as it
    // is ready.
    std::fflush(stdout);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  // Handled before the options because it needs no data folder. It has to be the first argument,
  // and everything after it is taken as an image path.
  if (arguments.value(0) == QLatin1String("recognize")) return recognize(arguments.mid(1));
  QString data, fixtures, certificate, key, command, commandArgument;
  HttpServer::Options options;
  // Negative means not given: the default depends on --fixtures, which may come later on the
  // command line.
  qint64 processing = -1;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // Past the end this is an empty string, so a trailing --data ends at the usage text below.
    const QString next = arguments.value(i + 1);
    if (argument == QLatin1String("--data")) {
      data = next, ++i;
    } else if (argument == QLatin1String("--fixtures")) {
      fixtures = next, ++i;
    } else if (argument == QLatin1String("--tls-cert")) {
      options.certificate = next, ++i;
    } else if (argument == QLatin1String("--tls-key")) {
      options.key = next, ++i;
    } else if (argument == QLatin1String("--processing-ms")) {
      processing = next.toLongLong(), ++i;
    } else if (argument == QLatin1String("--test-controls")) {
      options.testControls = true;
    } else if (argument == QLatin1String("--listen")) {
      // Split at the last colon, since an IPv6 address has colons of its own: "[::1]:8860" gives
      // the address ::1, once its brackets are removed, and port 8860.
      const qsizetype colon = next.lastIndexOf(u':');
      options.address = QHostAddress(next.left(colon).remove(u'[').remove(u']'));
      options.port = quint16(next.mid(colon + 1).toUInt());
      ++i;
      // The colon needs its own test: without one, left(-1) gives the whole text, which may well
      // be a valid address.
      if (colon < 0 || options.address.isNull()) return fail(QStringLiteral("--listen takes ADDRESS:PORT"), 2);
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == QLatin1String("--version")) {
      std::printf("quillory-ocr-server %s (build %d)\n", AppInfo::kVersion, AppInfo::kBuildNumber);
      return 0;
    } else if (command.isEmpty() && !argument.startsWith(u'-')) {
      // The word after the command is taken as its argument even if it starts with a dash, so
      // options go before a command that has no argument.
      command = argument;
      commandArgument = next;
      if (!next.isEmpty()) ++i;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // The certificate and its key are given together or not at all.
  if (data.isEmpty() || options.certificate.isEmpty() != options.key.isEmpty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  QDir().mkpath(data);

  // Done before the accounts are loaded, so a certificate can be made whatever state they are in.
  if (command == QLatin1String("make-certificate")) {
    QDir().mkpath(data + QStringLiteral("/tls"));
    const QString certificatePath = data + QStringLiteral("/tls/certificate.pem"),
                  keyPath = data + QStringLiteral("/tls/key.pem");
    if (const std::optional<QString> error = makeSelfSignedCertificate(certificatePath, keyPath)) return fail(*error);
    std::printf("%s\n%s\n", certificatePath.toUtf8().constData(), keyPath.toUtf8().constData());
    return 0;
  }

  Accounts accounts(data + QStringLiteral("/accounts.plist"));
  if (const std::optional<QString> error = accounts.load()) return fail(QStringLiteral("accounts: %1").arg(*error));
  if (command == QLatin1String("add-account")) {
    // Taken from standard input because command-line arguments show in the process list and the
    // shell's history.
    const QString password = QTextStream(stdin).readLine();
    QString error;
    const std::optional<QString> aid = accounts.add(commandArgument, password, &error);
    if (!aid) return fail(error);
    std::printf("%s\n", aid->toUtf8().constData());
    return 0;
  }
  // The known commands have returned by now, so any command left is an unknown one.
  if (!command.isEmpty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  if (processing < 0) processing = fixtures.isEmpty() ? 0 : 3000;
  FileStore files(data, processing);
  if (const std::optional<QString> error = files.load()) return fail(QStringLiteral("files: %1").arg(*error));
  std::unique_ptr<Recognizer> recognizer;
  // With fixtures the OCR check is never made, so the server starts on a machine without the
  // models or the dictionary.
  if (!fixtures.isEmpty()) {
    recognizer = std::make_unique<FixtureRecognizer>(fixtures);
  } else if (const QString reason = OcrRecognizer::unavailableReason(); reason.isEmpty()) {
    recognizer = std::make_unique<OcrRecognizer>();
  } else {
    return fail(reason + QStringLiteral(" Start with --fixtures DIR to serve without reading cards."));
  }
  // The handler is given the accounts, the files and the recognizer themselves, and the server is
  // given the handler. Locals are destroyed in reverse order, so the server goes first and what it
  // works with outlives it; keep the declarations in this order.
  ProtocolHandler protocol(accounts, files, *recognizer);
  options.maxConnections = connectionsAllowed();
  HttpServer server(protocol, accounts, options);
  if (const std::optional<QString> error = server.listen()) return fail(*error);
  std::printf("Serving on %s://%s:%u/Halvern/\n", options.certificate.isEmpty() ? "http" : "https",
              options.address.toString().toUtf8().constData(), unsigned(server.port()));
  // exec() does not return while the server runs, so without the flush a program waiting on a pipe
  // for this line could wait until the server ends.
  std::fflush(stdout);
  quitOnTerminationSignals();
  return application.exec();
}
