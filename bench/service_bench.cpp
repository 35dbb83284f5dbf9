// Uploads 500 cards (JPEGs of 60 to 120 KB) to the local service program on loopback and downloads
// their data, through the service commands as the window runs them, and times a bare client (Python's
// http.client) posting the same kind of request documents and reading the answers, in the same
// run. A heartbeat timer on the main thread measures the longest stall meanwhile.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <climits>
#include <cstdio>

#include "FakeCollaborators.h"
#include "MemorySecretStore.h"
#include "ScriptedUserInterface.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/JobRunner.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "service/PelluxAccount.h"
#include "service/PelluxProtocol.h"
#include "sync/ServiceCommands.h"

namespace {

constexpr int kCards = 500;
// The same login is registered with the server, written into the bare client's documents and set
// in the application, so both sides work on one account.
const QString kMail = QStringLiteral("bench@example.jp");
const QString kPassword = QStringLiteral("bench-password");

// A card-like JPEG of 60 to 120 KB: light paper with grainy print.
QByteArray cardJpeg(QRandomGenerator& random) {
  QImage image(640, 1040, QImage::Format_Grayscale8);
  // Draws a noise range of 14 to 21 once per card. Noise compresses badly, which gives the JPEG
  // its size, and the changing range spreads the sizes.
  const int grain = 14 + int(random.bounded(8));
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    // Every third band of 40 rows is dark between x = 61 and x = 499, like lines of print. Noise
    // adds at most 20, so the brightest pixel is 250 and the cast to uchar does not wrap.
    for (int x = 0; x < image.width(); ++x)
      line[x] = uchar(((y / 40) % 3 == 0 && x > 60 && x < 500 ? 60 : 230) + int(random.bounded(grain)));
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return jpeg;
}

// Destroying a QProcess kills a program that is still running, so the server does not outlive this
// object when main returns early.
struct Server {
  QProcess process;
  int port = 0;
};

// Registers the account in a first process that must end with code 0, then starts the server on
// the same data folder and learns its port from the first line it prints. Returns false when a
// step fails or takes longer than 30 seconds.
bool startServer(Server& server, const QString& data) {
  QProcess add;
  add.start(QStringLiteral(QUILLORY_OCR_SERVER),
            {QStringLiteral("--data"), data, QStringLiteral("add-account"), kMail});
  // The password goes in as one line on standard input rather than as an argument. Closing the
  // channel then tells the program that no more input follows.
  add.write(kPassword.toUtf8() + '\n');
  add.closeWriteChannel();
  if (!add.waitForFinished(30000) || add.exitCode() != 0) return false;
  // Port 0 lets the system choose a free port, so the real one has to be read back from the
  // output.
  server.process.start(QStringLiteral(QUILLORY_OCR_SERVER),
                       {QStringLiteral("--data"), data, QStringLiteral("--fixtures"),
                        data + QStringLiteral("/fixtures"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--processing-ms"), QStringLiteral("0")});
  if (!server.process.waitForReadyRead(30000)) return false;
  const QRegularExpressionMatch port =
      QRegularExpression(QStringLiteral(":(\\d+)/Halvern/")).match(QString::fromUtf8(server.process.readLine()));
  // A line with :41873/Halvern/ in it gives 41873. Without a match the captured text is empty,
  // toInt() gives 0 and the start counts as failed.
  server.port = port.captured(1).toInt();
  return server.port > 0;
}

// A request document as the client sends it.
QByteArray requestDocument(const QString& method, const QList<std::pair<QString, QString>>& parameters) {
  PelluxProtocol protocol(method);
  protocol.createRequest(kMail, kPassword);
  for (const auto& [name, value] : parameters) protocol.addRequestNodeWithName(name, value);
  return protocol.requestBody();
}

// The bare client: each document posted on a connection of its own, its answer read whole.
double bareClientSeconds(int port, const QString& folder) {
  // The clock starts after Python has started and imported its modules, but reading the documents
  // from disk is inside the measured time. An answer without result="0" fails the assertion, which
  // ends the script with a non-zero exit code.
  const QString script = QStringLiteral(
      "import http.client, os, sys, time\n"
      "folder, port = sys.argv[1], int(sys.argv[2])\n"
      "start = time.monotonic()\n"
      "for name in sorted(os.listdir(folder)):\n"
      "    body = open(os.path.join(folder, name), 'rb').read()\n"
      "    c = http.client.HTTPConnection('127.0.0.1', port)\n"
      "    c.request('POST', '/Halvern/app/', body, {'Content-Type': 'application/xml; charset=utf-8'})\n"
      "    answer = c.getresponse().read()\n"
      "    assert b'result=\"0\"' in answer, answer[:200]\n"
      "    c.close()\n"
      "print(time.monotonic() - start)\n");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, folder, QString::number(port)});
  // Waits without a limit, since the default of 30 seconds could cut off a slow run.
  python.waitForFinished(-1);
  if (python.exitCode() != 0) {
    std::fprintf(stderr, "bare client failed: %s\n", python.readAllStandardError().constData());
    // A negative value cannot be mistaken for a measured time.
    return -1;
  }
  return python.readAllStandardOutput().trimmed().toDouble();
}

void writeDocument(const QString& folder, int index, const QByteArray& document) {
  // Zero padding to five digits makes the order of names the order of indexes, because the script
  // sorts the names as text: 00010.xml comes after 00009.xml, while 10.xml would come before
  // 9.xml.
  QFile file(folder + QStringLiteral("/%1.xml").arg(index, 5, 10, QLatin1Char('0')));
  file.open(QIODevice::WriteOnly);
  file.write(document);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir scratch;
  Server server;
  if (!startServer(server, scratch.filePath(QStringLiteral("service")))) {
    std::fprintf(stderr, "the local service did not start\n");
    return 1;
  }
  // A fixed seed gives the same sequence of noise, and so the same images, in every run.
  QRandomGenerator random(500);
  QList<QByteArray> images;
  // The smallest size starts at the largest possible value, so the first image replaces it.
  qint64 total = 0, smallest = LLONG_MAX, largest = 0;
  for (int i = 0; i < kCards; ++i) {
    images.append(cardJpeg(random));
    total += images.last().size();
    smallest = std::min<qint64>(smallest, images.last().size());
    largest = std::max<qint64>(largest, images.last().size());
  }

  // The bare client's documents: the same uploads (files of its own) and their data requests.
  const QString uploads = scratch.filePath(QStringLiteral("uploads")),
                fetches = scratch.filePath(QStringLiteral("fetches"));
  QDir().mkpath(uploads);
  QDir().mkpath(fetches);
  for (int i = 0; i < kCards; ++i) {
    // One ID goes into both documents of a card, so the fetch asks for exactly what the upload
    // stored. The upload folder must therefore be posted before the fetch folder.
    const QString fileID = PelluxFileObject::newFileID();
    writeDocument(uploads, i,
                  requestDocument(QStringLiteral("Upload"),
                                  {{QStringLiteral("fileID"), fileID},
                                   {QStringLiteral("binaryData"), PelluxProtocol::base64EncodedString(images[i])},
                                   {QStringLiteral("dataType"), QStringLiteral("image/jpeg")}}));
    writeDocument(fetches, i, requestDocument(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), fileID}}));
  }
  // Both passes end before the application's commands start, so the two clients do not compete for
  // the server. The documents, with their base64 text, were built beforehand and do not count in
  // the bare times.
  const double bareUpload = bareClientSeconds(server.port, uploads);
  const double bareDownload = bareClientSeconds(server.port, fetches);

  // Quillory: the cards in a store, the service commands of a logged-in controller.
  PreferenceStore preferences(scratch.filePath(QStringLiteral("Quillory.plist")));
  // The address is set before the account and the commands are created, with the port that the
  // server reported.
  preferences.setValue(QStringLiteral("PelluxServerUrlForApp"),
                       QStringLiteral("http://127.0.0.1:%1/Halvern/app/").arg(server.port));
  RecordStore store(scratch.filePath(QStringLiteral("data")));
  ScriptedUserInterface ui;
  PelluxClientAppDelegate app(ui, preferences, store);
  MemorySecretStore secrets;
  JobRunner jobs(QStringLiteral("service"));
  FakeCollaborators collaborators;
  PelluxAccount account(app.roles(), secrets, jobs);
  ServiceCommands commands(app.roles(), account, jobs);
  app.setCollaborators({&account, &collaborators, &commands});
  // The store is opened while still empty and switched to background writing before any card is
  // added, so saves during the measured work leave the main thread free.
  app.cardList().openRecordStore();
  store.writeInBackground();
  app.accountState().setPelluxUser(kMail);
  app.accountState().setPelluxPass(kPassword);
  account.pelluxUserChanged(kMail);
  RecordList cards;
  for (const QByteArray& image : images) cards.append(store.recordWithImageData(image, preferences));
  app.cardList().addRecords(cards);

  double longestStall = 0;
  QElapsedTimer heartbeat;
  QTimer beat;
  beat.setInterval(1);
  // Each beat records the time since the beat before it. While the main thread is busy no beat can
  // run, so a stall shows up as a long gap.
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longestStall = std::max(longestStall, double(heartbeat.nsecsElapsed()) / 1e6);
    heartbeat.restart();
  });
  // Runs one command to its end and returns the seconds it took. The connection is made before the
  // command starts, and the local event loop then lets the main thread handle timers and results
  // until operationEnded arrives. Because the loop is also the connection's context object, the
  // connection disappears with it and cannot act on the next command.
  const auto timed = [&](const std::function<bool()>& command) {
    QEventLoop ended;
    QObject::connect(&commands.work(), &ServiceWork::operationEnded, &ended, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    // Restarted for each command, so that the pause between two commands is not taken for a stall.
    heartbeat.start();
    beat.start();
    command();
    ended.exec();
    beat.stop();
    return double(clock.nsecsElapsed()) / 1e9;
  };
  // The upload must finish first, because the download asks the service for data about these same
  // cards.
  const double upload = timed([&] { return commands.work().uploadFiles(cards, false); });
  const double download = timed([&] { return commands.work().getFilesData(cards, false); });
  // Counts from the flags in the application's own list, not from the requests sent. The exit code
  // is 0 only if all 500 cards carry the flag.
  int downloaded = 0;
  for (const RecordRef& card : app.cardList().records())
    downloaded += (card->statusFlags() & StatusFlagDownloaded) ? 1 : 0;
  store.waitForWrites();

  std::printf("%d cards of %.0f KB on average (%lld to %lld KB) to the local service on loopback and back\n", kCards,
              double(total) / kCards / 1024, smallest / 1024, largest / 1024);
  std::printf("  upload    %6.2f s   bare client %6.2f s   ratio %.2f (goal <= 1.50)\n", upload, bareUpload,
              upload / bareUpload);
  std::printf("  download  %6.2f s   bare client %6.2f s   ratio %.2f (goal <= 1.50)\n", download, bareDownload,
              download / bareDownload);
  // Beats are due 1 ms apart even on an idle thread, so that interval is taken off: a longest gap
  // of 5 ms is reported as a stall of 4 ms.
  std::printf("  longest main-thread stall meanwhile %.1f ms (goal < 16 ms); %d of %d cards downloaded\n",
              longestStall - 1, downloaded, kCards);
  server.process.terminate();
  // Gives the server up to ten seconds to end by itself before the scratch folder with its data is
  // removed.
  server.process.waitForFinished(10000);
  return downloaded == kCards ? 0 : 1;
}
