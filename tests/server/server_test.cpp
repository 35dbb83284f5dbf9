/*
 * Drives the card service through its HTTP port and checks the protocol's answers, the stored
 * files, the accounts and the limits on connections and request sizes. Most exchanges go through
 * call(), which runs the protocol client beside the event loop, because the server lives in the
 * test's own thread and could not answer a client that blocked it. RawConnection covers clients
 * that stall or send oversized requests. Time is the fixture's now, moved by hand, so statuses
 * change without waiting. Changes to options or reader take effect only after restart(), which
 * builds the service anew.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <future>
#include <thread>

#include "QtPrinters.h"
#include "ServerFixture.h"
#include "protocol/PelluxProtocolConstants.h"

namespace {

using Parameters = QList<std::pair<QString, QString>>;

// Written in capitals, the form in which the service returns identifiers, so answers can be
// compared with them directly.
const QString kF1 = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001");
const QString kF2 = QStringLiteral("0A1B2C3D-0000-4000-8000-000000000002");

// The shade alone decides the bytes: equal shades give equal files, so a test can build an image
// again to compare it or to find its fixture, and different shades give different cards.
QByteArray cardImage(int shade) {
  QImage image(40, 24, QImage::Format_Grayscale8);
  image.fill(shade);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Also the base for ReUpload requests, to which a test appends further parameters.
Parameters upload(const QString& fileID, const QByteArray& image) {
  return {{QStringLiteral("fileID"), fileID},
          {QStringLiteral("binaryData"), PelluxProtocol::base64EncodedString(image)},
          {QStringLiteral("dataType"), QStringLiteral("image/png")},
          {QStringLiteral("creator"), QStringLiteral("Quillory")}};
}

// The files of a list answer: identifier → status.
QMap<QString, QString> listed(const ServerFixture::Call& call) {
  // Keyed by identifier, so the order of the answer plays no part in comparisons. Each file
  // element has to carry both fileID and status, as their values are taken without a check.
  QMap<QString, QString> files;
  for (PelluxElement file = call.protocol->responseChildForPath({QStringLiteral("fileList"), QStringLiteral("file")});
       file; file = PelluxProtocol::siblingForName(QStringLiteral("file"), file))
    files.insert(*PelluxProtocol::childStringForName(QStringLiteral("fileID"), file),
                 *PelluxProtocol::childStringForName(QStringLiteral("status"), file));
  return files;
}

class ServerTest : public ServerFixture {};

// A client connection made by hand, for what the protocol client never does: keep quiet, send
// half a request. Its blocking calls run beside the event loop, where the server lives.
class RawConnection {
 public:
  // The system completes the connection while it waits in the listening queue, so this returns
  // before the server has accepted it. Tests that depend on the order of acceptance call settle()
  // between connections.
  explicit RawConnection(quint16 port) : descriptor_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~RawConnection() { ::close(descriptor_); }
  // The descriptor has one owner; a copy would close it a second time.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(const QByteArray& bytes) {
    // MSG_NOSIGNAL turns a connection already closed by the server into a failed expectation
    // instead of a signal that ends the program. The call runs on the test's thread, so the server
    // reads the bytes only once the event loop runs again.
    EXPECT_EQ(::send(descriptor_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
  }
  // What the server said before closing the connection; none when it is still open after the wait.
  std::optional<QByteArray> closedWith(int waitMs) {
    // Three outcomes are told apart: none for a connection still open, an empty array for one
    // closed without a word, and otherwise the bytes received before the close.
    std::optional<QByteArray> said;
    runBesideEventLoop([&] {
      QByteArray bytes;
      char chunk[4096];
      // The wait applies to each silence, not to the whole answer: every chunk that arrives starts
      // it again. A wait of 0 takes only what is there already.
      for (pollfd wait{descriptor_, POLLIN, 0}; ::poll(&wait, 1, waitMs) == 1;) {
        const ssize_t got = ::recv(descriptor_, chunk, sizeof chunk, 0);
        // Zero is an orderly close and a negative value a failed connection; both count as closed,
        // with whatever came before.
        if (got <= 0) return void(said = bytes);
        bytes.append(chunk, got);
      }
    });
    return said;
  }

 private:
  int descriptor_;
};

// Lets the server's event loop run for a while, so that it accepts what is waiting.
void settle() {
  // The sleep happens beside the loop; sleeping on the test's thread would stop the server as
  // well.
  runBesideEventLoop([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

// The length is only what the head announces. Tests send fewer bytes than that to keep a request
// unfinished.
QByteArray postHead(qsizetype length) {
  return "POST /Halvern/app/ HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

TEST_F(ServerTest, QuietConnectionsAreClosedAndMakeWay) {
  options.idleTimeoutMs = 300;
  options.maxConnections = 2;
  restart();
  RawConnection silent(server->port());
  // Has the silent connection accepted first, so that it is the one that has been quiet the
  // longest.
  settle();
  RawConnection halfHead(server->port());
  halfHead.send("POST /Halvern/app/ HTTP/1.1\r\nContent-");
  settle();
  // A third client finds both places taken: the connection quiet the longest makes way.
  EXPECT_EQ(call(QStringLiteral("CheckAccount")).result(), 0);
  // The call above has already pushed it out, so no wait is needed. It gets no error answer, just
  // the close.
  EXPECT_EQ(silent.closedWith(0), QByteArray());
  // The other is closed once it has been quiet for the time-out.
  EXPECT_EQ(halfHead.closedWith(5000), QByteArray());
}

TEST_F(ServerTest, LargeBodiesShareABudgetThatLeavesRoomForSmallRequests) {
  options.maxBufferedBytes = 4 << 20;
  restart();
  // Large bodies count twice their bytes received (the image decoded from them): 3 MiB of the 4.
  RawConnection announcing(server->port()), first(server->port()), second(server->port());
  announcing.send(postHead(2 << 20));  // an announcement alone reserves nothing
  // 1200 KiB received count as 2400 KiB, which fits in the 3072 KiB that large bodies may share.
  first.send(postHead(2 << 20) + "<request" + QByteArray(1200 << 10, ' '));
  // The first body has to be counted before the second arrives, or it would be open which of the
  // two is refused.
  settle();
  // 600 KiB count as 1200 KiB, and 2400 + 1200 = 3600 KiB pass the 3072 KiB share though not the
  // whole 4096 KiB. The refusal therefore shows that the last part is kept for small requests.
  second.send(postHead(2 << 20) + "<request" + QByteArray(600 << 10, ' '));
  EXPECT_TRUE(second.closedWith(5000).value_or("open").startsWith("HTTP/1.1 503")) << "over the budget";
  EXPECT_EQ(first.closedWith(0), std::nullopt) << "still receiving";
  EXPECT_EQ(announcing.closedWith(0), std::nullopt) << "still receiving";
  // A small request is still served while two large ones are pending.
  EXPECT_EQ(call(QStringLiteral("CheckAccount")).result(), 0);
}

TEST_F(ServerTest, MarkupBeyondTheLimitsIsRefusedUnparsed) {
  const auto request = [](const QByteArray& inside, const QByteArray& attributes = {}) {
    return "<request command=\"CheckAccount\"" + attributes + ">" + inside + "</request>";
  };
  QByteArray manyAttributes, manyElements;
  // The names are numbered because XML forbids the same attribute twice in one element; the
  // request is thus well-formed and large only in its count.
  for (int i = 0; i < 100000; ++i) manyAttributes += " a" + QByteArray::number(i) + "=\"\"";
  for (int i = 0; i < 70000; ++i) manyElements += "<fileID/>";
  const struct {
    const char* name;
    QByteArray body;
    const char* status;
  } cases[] = {
      {"100,000 attributes", request({}, manyAttributes), "HTTP/1.1 413"},
      {"70,000 elements", request(manyElements), "HTTP/1.1 413"},
      {"attributes hidden behind a quoted >", request({}, " x=\">\"" + manyAttributes), "HTTP/1.1 413"},
      {"an ordinary request", request("<mailaddress>taro@example.jp</mailaddress>"), "HTTP/1.1 200"},
  };
  // Each case has a connection of its own, as its answer is read up to the server's close. The
  // ordinary request shows that the refusals come from the amount of markup and not from the way
  // these requests are sent.
  for (const auto& [name, body, status] : cases) {
    RawConnection client(server->port());
    client.send(postHead(body.size()) + body);
    EXPECT_TRUE(client.closedWith(20000).value_or("open").startsWith(status)) << name;
  }
}

// A recognizer that holds each card until the test lets it go.
class HeldRecognizer : public Recognizer {
 public:
  // Blocks the reading thread until release(). After that the future stays ready, so later cards
  // pass without waiting.
  Recognition read(const QByteArray&) override {
    released_.wait();
    return {{{1, QStringLiteral("Held")}}, 90};
  }
  // May be called once only: a second set_value() on the same promise throws.
  void release() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  // Initialised from the promise, which therefore has to be declared before it. The shared form
  // lets several readings wait on the one release.
  std::shared_future<void> released_ = promise_.get_future().share();
};

TEST_F(ServerTest, CardsAreReadBesideTheRequests) {
  HeldRecognizer held;
  reader = &held;
  // Otherwise call() would wait for a reading that is released only further down, and the test
  // would hang.
  settleReadings = false;
  restart();
  ASSERT_EQ(call(QStringLiteral("Upload"), upload(kF1, cardImage(9))).result(), 0) << "answered before the reading";
  EXPECT_EQ(call(QStringLiteral("GetFileList")).result(), 0) << "answered while a card is being read";
  // Far beyond the 1000 ms of processing: the time has passed, but the file stays in ocring until
  // its reading is done as well.
  now += 60000;
  const Call waiting = call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}});
  EXPECT_EQ(waiting.protocol->responseChildStringForName(QStringLiteral("status")), QStringLiteral("ocring"));
  held.release();
  // call() no longer waits in this test, so the reading is awaited here before the status is asked
  // for.
  protocol->waitForReadings();
  const Call read = call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}});
  EXPECT_EQ(read.protocol->responseChildStringForName(QStringLiteral("status")), QStringLiteral("committed"));
  // The change is dated at the end of the reading, 60000 ms after the upload, and not at the 1000
  // ms when processing alone would have been over.
  EXPECT_EQ(read.protocol->responseChildStringForName(QStringLiteral("lastModified")), QString::number(now));
  EXPECT_EQ(read.protocol->responseChildStringForPath({QStringLiteral("extraProperties"), QStringLiteral("rotation")}),
            QStringLiteral("90"));
  EXPECT_EQ(read.protocol->responseChildStringForPath(
                {QStringLiteral("textAttributeList"), QStringLiteral("textAttribute"), QStringLiteral("value")}),
            QStringLiteral("Held"));
}

TEST_F(ServerTest, ACardLeftUnreadIsReadAfterARestart) {
  const QByteArray image = cardImage(77);
  fixture(image, {{QStringLiteral("1"), QStringLiteral("Resumed")}});
  // The server holds a reference to the protocol handler and so goes first. The file store stays,
  // because the card is put into it directly, with no handler there to read it.
  server.reset();
  protocol.reset();  // stopped before the card was read: it waits in the store
  ASSERT_EQ(files->add(kF1, aid, image, true, {}, now), std::nullopt);
  // The new store knows the card only from what the old one left on disk.
  restart();
  now += 5000;
  const Call read = call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}});
  EXPECT_EQ(read.protocol->responseChildStringForName(QStringLiteral("status")), QStringLiteral("committed"));
  EXPECT_EQ(read.protocol->responseChildStringForPath(
                {QStringLiteral("textAttributeList"), QStringLiteral("textAttribute"), QStringLiteral("value")}),
            QStringLiteral("Resumed"));
}

TEST_F(ServerTest, TheLifeOfAFile) {
  const QByteArray image = cardImage(230);
  fixture(image, {{QStringLiteral("1"), QStringLiteral("山田 太郎")},
                  {QStringLiteral("3"), QStringLiteral("株式会社タルボ")}});

  const Call account = call(QStringLiteral("CheckAccount"));
  ASSERT_FALSE(account.error);
  EXPECT_EQ(account.protocol->responseChildStringForName(QStringLiteral("aid")), aid);

  // Sent in small letters and answered in capitals. The second upload, in capitals, is then
  // refused with 121 as the same file.
  const Call uploaded = call(QStringLiteral("Upload"), upload(kF1.toLower(), image));
  ASSERT_FALSE(uploaded.error);
  EXPECT_EQ(uploaded.protocol->responseChildStringForName(QStringLiteral("fileID")), kF1);
  EXPECT_EQ(call(QStringLiteral("Upload"), upload(kF1, image)).result(), 121);

  struct Step {
    qint64 after;
    // Milliseconds since the upload, within a processing time of 1000: the file is already ocring
    // at 600 and committed at exactly 1000.
    const char* status;
  } steps[] = {{0, "accepted"}, {600, "ocring"}, {1000, "committed"}};
  const qint64 start = now;
  for (const Step& step : steps) {
    now = start + step.after;
    const Call data = call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}});
    ASSERT_FALSE(data.error);
    EXPECT_EQ(data.protocol->responseChildStringForName(QStringLiteral("status")), QLatin1String(step.status));
  }
  const Call data = call(QStringLiteral("GetFileData"),
                         {{QStringLiteral("fileID"), kF1}, {QStringLiteral("withImage"), QStringLiteral("1")}});
  ASSERT_FALSE(data.error);
  // Both times come from the test's clock: the file was accepted at start and last changed when it
  // was committed, 1000 ms later.
  EXPECT_EQ(data.protocol->responseChildStringForName(QStringLiteral("lastModified")), QString::number(start + 1000));
  EXPECT_EQ(
      data.protocol->responseChildStringForPath({QStringLiteral("extraProperties"), QStringLiteral("acceptedTime")}),
      QString::number(start));
  EXPECT_EQ(data.protocol->responseChildStringForPath({QStringLiteral("extraProperties"), QStringLiteral("creator")}),
            QStringLiteral("Quillory"));
  PelluxElement attribute =
      data.protocol->responseChildForPath({QStringLiteral("textAttributeList"), QStringLiteral("textAttribute")});
  // The type is the key under which the fixture stored the field, and the value is its text.
  EXPECT_EQ(PelluxProtocol::childStringForName(QStringLiteral("type"), attribute), QStringLiteral("1"));
  EXPECT_EQ(PelluxProtocol::childStringForName(QStringLiteral("value"), attribute), QStringLiteral("山田 太郎"));
  // The image comes back byte for byte, not encoded anew.
  EXPECT_EQ(PelluxProtocol::base64DecodeData(*data.protocol->responseChildStringForName(QStringLiteral("binaryData"))),
            image);

  // A report leaves the file as it is; a rework sends it back to be read again.
  Parameters report = upload(kF1, image);
  report.append({QStringLiteral("textAttributeList"), QString()});
  ASSERT_FALSE(call(QStringLiteral("ReUpload"), report).error);
  EXPECT_EQ(call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}})
                .protocol->responseChildStringForName(QStringLiteral("status")),
            QStringLiteral("committed"));
  // Moves the clock so that the rework's date differs from the commit's: start + 1010 against
  // start + 1000.
  now += 10;
  Parameters rework = report;
  rework.append({QStringLiteral("Rework"), QStringLiteral("1")});
  ASSERT_FALSE(call(QStringLiteral("ReUpload"), rework).error);
  const Call again = call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}});
  // The processing time starts over with the rework; counted from the first upload, the file would
  // be committed by now.
  EXPECT_EQ(again.protocol->responseChildStringForName(QStringLiteral("status")), QStringLiteral("accepted"));
  EXPECT_EQ(again.protocol->responseChildStringForName(QStringLiteral("lastModified")), QString::number(now));

  ASSERT_FALSE(call(QStringLiteral("Delete"), {{QStringLiteral("fileID"), kF1}}).error);
  // A deleted file is still known and answers with a status, whereas an identifier that was not
  // uploaded, like the next one, gives error 122.
  EXPECT_EQ(call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF1}})
                .protocol->responseChildStringForName(QStringLiteral("status")),
            QStringLiteral("removed"));
  EXPECT_EQ(call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), kF2}}).result(), 122);
  EXPECT_EQ(call(QStringLiteral("CheckAccount"), {}, QStringLiteral("wrong")).result(), 102);
  EXPECT_EQ(call(QStringLiteral("Rename")).result(), 311);
}

TEST_F(ServerTest, WatermarksFollowEachFilter) {
  ASSERT_FALSE(call(QStringLiteral("Upload"), upload(kF1, cardImage(200))).error);
  // Brings the card exactly to its commit, whose time then becomes the mark.
  now += kProcessing;
  const Call first =
      call(QStringLiteral("GetFileList"), {{QStringLiteral("statusFilter"), QStringLiteral("committed")}});
  ASSERT_FALSE(first.error);
  EXPECT_EQ(listed(first), (QMap<QString, QString>{{kF1, QStringLiteral("committed")}}));
  const QString mark = *first.protocol->responseChildStringForName(QStringLiteral("nextModifiedAfter"));
  EXPECT_EQ(mark, QString::number(now));

  // Uploaded at the very time of the mark and not yet committed. The upload itself succeeds: bytes
  // that are no image are turned down only in processing.
  ASSERT_FALSE(call(QStringLiteral("Upload"), upload(kF2, QByteArray("not an image"))).error);
  const Parameters since{{QStringLiteral("statusFilter"), QStringLiteral("committed")},
                         {QStringLiteral("modifiedAfter"), mark}};
  const Call nothing = call(QStringLiteral("GetFileList"), since);
  // The first file was changed at the mark itself and is left out, so modifiedAfter means strictly
  // later.
  EXPECT_TRUE(listed(nothing).isEmpty());
  // With nothing to list, the mark comes back unchanged. Had it moved on for the second file,
  // which this filter hides, a later commit could be missed.
  EXPECT_EQ(nothing.protocol->responseChildStringForName(QStringLiteral("nextModifiedAfter")), mark);
  now += kProcessing;
  EXPECT_EQ(listed(call(QStringLiteral("GetFileList"), {{QStringLiteral("statusFilter"), QStringLiteral("rejected")}})),
            (QMap<QString, QString>{{kF2, QStringLiteral("rejected")}}));

  now += 5;
  ASSERT_FALSE(call(QStringLiteral("Delete"), {{QStringLiteral("fileID"), kF1}}).error);
  // Without a filter, removed files are left out.
  EXPECT_EQ(listed(call(QStringLiteral("GetFileList"))), (QMap<QString, QString>{{kF2, QStringLiteral("rejected")}}));
  // Both changes lie after the mark: the rejection up to 1000 ms after it and the removal at 1005.
  // A client that follows this filter learns of removals too.
  EXPECT_EQ(
      listed(call(QStringLiteral("GetFileList"), {{QStringLiteral("statusFilter"), QStringLiteral("all_with_removed")},
                                                  {QStringLiteral("modifiedAfter"), mark}})),
      (QMap<QString, QString>{{kF1, QStringLiteral("removed")}, {kF2, QStringLiteral("rejected")}}));
}

TEST_F(ServerTest, DeletingSeveralFilesAnswersForEach) {
  ASSERT_FALSE(call(QStringLiteral("Upload"), upload(kF1, cardImage(200))).error);
  // Put together by hand because call() adds only plain names and values, while this request needs
  // a list with elements inside it.
  Call deleted{std::make_unique<PelluxProtocol>(QStringLiteral("Delete")), std::nullopt};
  deleted.protocol->createRequest(QStringLiteral("taro@example.jp"), QStringLiteral("pw"));
  PelluxElement list = deleted.protocol->newRequestChild(QStringLiteral("fileIDList"));
  for (const QString& id : {kF1, kF2})
    PelluxProtocol::addChild(list, deleted.protocol->newRequestChild(QStringLiteral("fileID"), id));
  deleted.protocol->addRequestNode(list);
  const ServiceEndpoints endpoints = PelluxClientPreference::serviceEndpoints(preferences);
  // Beside the event loop, as in call(): the server needs this thread to answer.
  runBesideEventLoop([&] { deleted.error = deleted.protocol->invoke(endpoints); });
  ASSERT_FALSE(deleted.error);
  QMap<QString, QString> results;
  for (PelluxElement file =
           deleted.protocol->responseChildForPath({QStringLiteral("deletingFileList"), QStringLiteral("deletingFile")});
       file; file = PelluxProtocol::siblingForName(QStringLiteral("deletingFile"), file))
    results.insert(*PelluxProtocol::childStringForName(QStringLiteral("fileID"), file),
                   *PelluxProtocol::childStringForName(QStringLiteral("result"), file));
  // One unknown file does not fail the exchange. The request as a whole succeeds, and 122 stands
  // only beside the identifier that was not uploaded.
  EXPECT_EQ(results, (QMap<QString, QString>{{kF1, QStringLiteral("0")}, {kF2, QStringLiteral("122")}}));
}

TEST_F(ServerTest, FilesAndAccountsSurviveARestart) {
  ASSERT_FALSE(call(QStringLiteral("Upload"), upload(kF1, cardImage(180))).error);
  restart();
  // A separate instance has nothing but the file on disk to go by.
  Accounts reloaded(data + QStringLiteral("/accounts.plist"));
  ASSERT_FALSE(reloaded.load());
  // The address is matched without regard to case, the password with it.
  EXPECT_EQ(reloaded.authenticate(QStringLiteral("TARO@example.jp"), QStringLiteral("pw")), aid);
  EXPECT_FALSE(reloaded.authenticate(QStringLiteral("taro@example.jp"), QStringLiteral("Pw")));
  // The card was uploaded before the restart and reaches its commit after it, so the time of
  // acceptance has to survive as well.
  now += kProcessing;
  const Call data = call(QStringLiteral("GetFileData"),
                         {{QStringLiteral("fileID"), kF1}, {QStringLiteral("withImage"), QStringLiteral("1")}});
  ASSERT_FALSE(data.error);
  EXPECT_EQ(data.protocol->responseChildStringForName(QStringLiteral("status")), QStringLiteral("committed"));
  EXPECT_EQ(PelluxProtocol::base64DecodeData(*data.protocol->responseChildStringForName(QStringLiteral("binaryData"))),
            cardImage(180));
}

// add-account in another process while the service runs: each sees the other's accounts, and
// neither drops them when it writes.
TEST_F(ServerTest, AccountsAddedBySeveralProcessesAreAllKept) {
  // Two instances on one file stand for the two processes; each has its own state in memory.
  Accounts other(data + QStringLiteral("/accounts.plist"));
  ASSERT_FALSE(other.load());
  QString error;
  const std::optional<QString> hanako = other.add(QStringLiteral("hanako@example.jp"), QStringLiteral("pw2"), &error);
  ASSERT_TRUE(hanako) << qPrintable(error);
  // Found without a load() in between, although this instance was created before the account was
  // added.
  EXPECT_EQ(accounts.authenticate(QStringLiteral("hanako@example.jp"), QStringLiteral("pw2")), hanako);
  EXPECT_TRUE(accounts.add(QStringLiteral("jiro@example.jp"), QStringLiteral("pw3"), &error)) << qPrintable(error);
  // The address was taken by the other instance after this one had loaded, so adding has to
  // consult the file and not only memory.
  EXPECT_FALSE(other.add(QStringLiteral("jiro@example.jp"), QStringLiteral("pw4"), &error)) << "the address is taken";
  ASSERT_FALSE(other.changePassword(QStringLiteral("taro@example.jp"), QStringLiteral("pw"), QStringLiteral("new")));

  Accounts reloaded(data + QStringLiteral("/accounts.plist"));
  ASSERT_FALSE(reloaded.load());
  EXPECT_EQ(reloaded.authenticate(QStringLiteral("taro@example.jp"), QStringLiteral("new")), aid);
  EXPECT_EQ(reloaded.authenticate(QStringLiteral("hanako@example.jp"), QStringLiteral("pw2")), hanako);
  EXPECT_TRUE(reloaded.authenticate(QStringLiteral("jiro@example.jp"), QStringLiteral("pw3")));
  // The instance that created the account accepts the new password as well, so a change made
  // elsewhere reaches accounts it already holds.
  EXPECT_EQ(accounts.authenticate(QStringLiteral("taro@example.jp"), QStringLiteral("new")), aid);
}

TEST_F(ServerTest, MalformedParametersChangeNothing) {
  // Two malformed identifiers, one body that is not base64 and one request without a body; each
  // gets the same answer, 131.
  const Parameters cases[] = {
      upload(QStringLiteral("../../etc/passwd"), cardImage(1)),
      upload(QStringLiteral("not-a-uuid"), cardImage(1)),
      {{QStringLiteral("fileID"), kF1}, {QStringLiteral("binaryData"), QStringLiteral("@@@ not base64 @@@")}},
      {{QStringLiteral("fileID"), kF1}},
  };
  for (const Parameters& parameters : cases) EXPECT_EQ(call(QStringLiteral("Upload"), parameters).result(), 131);
  EXPECT_EQ(
      call(QStringLiteral("GetFileList"), {{QStringLiteral("statusFilter"), QStringLiteral("everything")}}).result(),
      131);
  // Reading with a malformed identifier is answered like an unknown file, with 122, while
  // uploading with one gives 131.
  EXPECT_EQ(call(QStringLiteral("GetFileData"), {{QStringLiteral("fileID"), QStringLiteral("../accounts")}}).result(),
            122);
  // None of the refused uploads left an image behind.
  EXPECT_TRUE(QDir(data + QStringLiteral("/images")).isEmpty());
}

}  // namespace
