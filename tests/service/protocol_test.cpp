/*
 * Tests PelluxProtocol against a local HTTP server: what is sent, when a request is tried again,
 * which error each kind of answer turns into, and how values are read from the parsed response.
 * callWith hands the answers to the server and creates the request; call then puts the server's
 * address into the preferences, derives the endpoints from them and invokes the protocol while the
 * event loop keeps serving. An empty optional means success, and the status and the response's
 * children are read from the same protocol object afterwards. The request must be created before
 * it is invoked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "base/Localization.h"
#include "http/HttpClient.h"
#include "prefs/PreferenceStore.h"
#include "service/PelluxProtocol.h"

namespace {

using Answer = TestHttpServer::Answer;

// Both arguments go in unescaped, so children can be whole elements and the result can be any
// text, even none.
QByteArray response(const QByteArray& result, const QByteArray& children = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response result=\"" + result + "\">" + children + "</response>";
}

class ProtocolTest : public testing::Test {
 protected:
  // The tests compare English messages, so the language must not depend on the machine's settings.
  ProtocolTest() { Localization::useLanguages({QStringLiteral("en")}); }

  // Points the protocol at the server and runs one call, serving meanwhile.
  std::optional<PelluxError> call(TestHttpServer& server, PelluxProtocol& protocol, bool ignoreCertificates = false) {
    preferences.setValue(QStringLiteral("PelluxServerUrlForApp"), server.url().toString());
    preferences.setValue(QStringLiteral("pelluxUrlIgnoreSSLCertificateError"), ignoreCertificates);
    const ServiceEndpoints endpoints = PelluxClientPreference::serviceEndpoints(preferences);
    std::optional<PelluxError> error;
    // invoke hands back its outcome directly and so blocks until the exchange is over. Run beside
    // the event loop, it leaves the server in this process free to answer.
    runBesideEventLoop([&] { error = protocol.invoke(endpoints); });
    return error;
  }

  // The answers are served in the order given; an empty list leaves the server with the answer it
  // was constructed with. The request is created anew each time, so one protocol object can go
  // through a whole table of cases.
  std::optional<PelluxError> callWith(TestHttpServer& server, const QList<Answer>& answers) {
    for (const Answer& answer : answers) server.answer(answer);
    protocol.createRequest(QStringLiteral("taro@example.jp"), QStringLiteral("secret"));
    return call(server, protocol);
  }

  PreferenceStore preferences{TestEnvironment::freshFolder() + QStringLiteral("/Quillory.plist")};
  PelluxProtocol protocol{QStringLiteral("CheckAccount")};
};

TEST_F(ProtocolTest, TheUserAgentNamesTheBuild) {
  // The space after the 1 matters: without it, a build 10 would match as well.
  EXPECT_TRUE(PelluxProtocol::userAgentString().startsWith(QStringLiteral("Quillory/1 ")));
}

TEST_F(ProtocolTest, RequestsAreBuiltAndSentAsTheServiceReadsThem) {
  PelluxProtocol list(QStringLiteral("GetFileList"));
  list.createRequest(QStringLiteral("taro@example.jp"), QStringLiteral("pw"));
  // Compares the exact bytes, including the line end after the XML declaration and the one at the
  // very end.
  EXPECT_EQ(list.requestBody(),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<request command=\"GetFileList\" version=\"1.0\">"
                       "<mailaddress>taro@example.jp</mailaddress><password>pw</password></request>\n"));
  // Added after the body has been read once: the body still picks it up, and a missing value
  // becomes an empty element.
  list.addRequestNodeWithName(QStringLiteral("statusFilter"), std::nullopt);
  EXPECT_TRUE(list.requestBody().contains("<statusFilter/>"));

  TestHttpServer server;
  // Holds characters that XML reserves, a space and a letter outside ASCII, so both the escaping
  // and the UTF-8 encoding are put to the test.
  const QString password = QStringLiteral("a&b<c>d \"é\"");
  server.answer({200, "text/xml", response("0", "<aid>A-1</aid>")});
  protocol.createRequest(QStringLiteral("taro@example.jp"), password);
  ASSERT_FALSE(call(server, protocol));
  ASSERT_EQ(server.requests().size(), 1);
  const TestHttpServer::Request& sent = server.requests()[0];
  EXPECT_TRUE(sent.head.startsWith("POST /Halvern/app/ HTTP/1.1"));
  EXPECT_TRUE(sent.head.contains("Content-Type: application/xml; charset=utf-8"));
  EXPECT_TRUE(sent.head.contains("User-Agent: " + PelluxProtocol::userAgentString().toUtf8()));
  QXmlStreamReader reader(sent.body);
  QString received;
  // Reads the body back with a parser instead of comparing text, so any correct way of escaping
  // passes. A malformed body ends the loop early and leaves the password unread.
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("password"))
      received = reader.readElementText();
  }
  EXPECT_EQ(received, password);
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("aid")), QStringLiteral("A-1"));
  EXPECT_EQ(protocol.status(), 0);
}

TEST_F(ProtocolTest, RetriesOnlyWhenNoBodyArrived) {
  // The fourth field of an Answer, true in the dropped rows, makes the server break the connection
  // without answering. That is tried once more, so two drops mean two requests and code 11. An
  // answer that did arrive is final: an empty body gives 21 and a 503 gives 40, each after one
  // request.
  struct Case {
    const char* name;
    QList<Answer> answers;
    qint64 code;  // 0: success
    const char* message;
    int requests;
  } cases[] = {
      {"dropped, then answered", {{200, "text/xml", {}, true}, {200, "text/xml", response("0")}}, 0, "", 2},
      {"dropped twice", {{200, "text/xml", {}, true}, {200, "text/xml", {}, true}}, 11, "Network access failed.", 2},
      {"empty body", {{200, "text/xml", {}}}, 21, "Parsing response body failed.", 1},
      {"503", {{503, "text/xml", response("0")}}, 40, "Unexpected HTTP response: 503: Service Unavailable", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server;
    const std::optional<PelluxError> error = callWith(server, c.answers);
    // Success is compared as code 0, which saves the table a separate column.
    EXPECT_EQ(error ? error->code() : 0, c.code) << c.name;
    if (error) {
      // Just the beginning is compared, because the message may go on with a hint about the
      // address.
      EXPECT_TRUE(error->message().startsWith(QString::fromUtf8(c.message))) << error->message().toStdString();
    }
    EXPECT_EQ(server.requests().size(), c.requests) << c.name;
  }
}

// A large answer on a slow line arrives as long as it keeps moving; an answer that does not move
// for longer than the time-out fails, after a second try, as a network failure.
TEST_F(ProtocolTest, SlowAnswersArriveAndStalledOnesFail) {
  // 1536 * 1024 bytes are 1,572,864, and base64 turns every 3 bytes into 4 characters, so the text
  // is 2,097,152 characters long.
  const QByteArray card = PelluxProtocol::base64EncodedString(QByteArray(1536 * 1024, 'x')).toLatin1();
  Answer trickle{200, "text/xml", response("0", "<binaryData>" + card + "</binaryData>")};
  // 31 pieces have 30 gaps of half a second. The whole answer thus takes longer than the 10 s
  // time-out, while each pause stays far below it: a limit on the total time would fail here.
  trickle.pieces = 31;
  trickle.pieceIntervalMs = 500;  // 15 seconds for 2 MB
  Answer stalled{200, "text/xml", response("0")};
  // Well past the 10 s time-out: it is checked about once a second, later on a busy machine.
  stalled.delayMs = 15000;
  {
    TestHttpServer server;
    EXPECT_EQ(callWith(server, {trickle}), std::nullopt);
    EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("binaryData"))->size(), card.size());
  }
  // Given to the constructor, the stalled answer meets the second try as well as the first.
  TestHttpServer server(stalled);
  const std::optional<PelluxError> error = callWith(server, {});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 11);
  EXPECT_TRUE(error->message().startsWith(QStringLiteral("Network access failed.")));
  // Two tries, each given up after the time-out, so with the 15 seconds above this test runs for
  // more than half a minute.
  EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ProtocolTest, ContentTypesDecideHowTheAnswerIsRead) {
  // Every row sends the same valid body, so the content type alone decides. Case and parameters
  // such as the charset do not matter, an absent type is shown as (null), and the service's own
  // error type gives code 42 although the body says result 0.
  struct Case {
    QByteArray contentType;
    qint64 code;
    const char* message;
  } cases[] = {
      {"Text/XML", 0, ""},
      {"application/atom+xml; charset=UTF-8", 0, ""},
      {"text/plain", 40, "Unexpected HTTP Content-Type: text/plain"},
      {"", 40, "Unexpected HTTP Content-Type: (null)"},
      {"application/x-tarvo-halvern-error-message; charset=utf-8", 42, "PELLUX internal error."},
  };
  for (const Case& c : cases) {
    TestHttpServer server;
    const std::optional<PelluxError> error = callWith(server, {{200, c.contentType, response("0")}});
    EXPECT_EQ(error ? error->code() : 0, c.code) << c.contentType.toStdString();
    if (error) {
      EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
    }
  }
  TestHttpServer server;
  const std::optional<PelluxError> internal =
      callWith(server, {{200, "application/x-tarvo-halvern-error-message", "データベースに接続できません"}});
  ASSERT_TRUE(internal);
  // The error keeps the text the service sent. message() leaves it out, as the last row above
  // shows; asking with true appends it in brackets.
  EXPECT_EQ(PelluxError::messageWithPelluxError(*internal, true),
            QStringLiteral("PELLUX internal error. [データベースに接続できません]"));
}

TEST_F(ProtocolTest, ResultValuesAndRoots) {
  QByteArray manyAttributes = "<response result=\"0\"";
  // The names are numbered because an attribute repeated within one element is not well-formed
  // XML, which would fail for a different reason than the limit of 32.
  for (int i = 0; i < 40000; ++i) manyAttributes += " a" + QByteArray::number(i) + "=\"\"";
  manyAttributes += "/>";
  // The result is read from its leading digits: 12abc counts as 12, and abc as 0, which is
  // success. Other positive numbers give code 42 and become the status; 122 has a sentence of its
  // own, 555 the general one. A negative, empty or missing result, a wrong root element and a
  // broken document give code 21 and status -1.
  struct Case {
    QByteArray body;
    qint64 code;
    const char* message;
    int status;
  } cases[] = {
      {response("0"), 0, "", 0},
      {response("122"), 42, "The card is no longer on the service (122).", 122},
      {response("555"), 42, "PELLUX responded error: 555.", 555},
      {response("12abc"), 42, "PELLUX responded error: 12.", 12},
      {response("abc"), 0, "", 0},
      {response("-1"), 21, "Parsing response body failed: response", -1},
      {response(""), 21, "Parsing response body failed: response", -1},
      {"<response/>", 21, "Parsing response body failed: response", -1},
      {"<answer result=\"0\"/>", 21, "Parsing response body failed: response, answer", -1},
      {"<response result=\"0\">", 21, "Parsing response body failed.", -1},
      {manyAttributes, 21, "Parsing response body failed: an element has more than 32 attributes", -1},
  };
  for (const Case& c : cases) {
    TestHttpServer server;
    const std::optional<PelluxError> error = callWith(server, {{200, "text/xml", c.body}});
    EXPECT_EQ(error ? error->code() : 0, c.code) << c.body.left(60).toStdString();
    if (error) {
      EXPECT_EQ(error->message(), QString::fromUtf8(c.message)) << c.body.left(60).toStdString();
    }
    // The protocol object is shared by all rows, so this also shows that no status is left over:
    // abc sets 0, and the next row must bring -1.
    EXPECT_EQ(protocol.status(), c.status) << c.body.left(60).toStdString();
    if (c.code == 42) {
      // Code 42 says that the service refused; the number it gave, such as 122, travels inside the
      // error.
      EXPECT_EQ(PelluxError::pelluxErrorCodeWithError(*error), c.status);
    }
  }
}

TEST_F(ProtocolTest, OnlyPlainTextElementsHaveValues) {
  TestHttpServer server;
  ASSERT_FALSE(callWith(server, {{200, "text/xml",
                                  response("0",
                                           "<fileID><![CDATA[F-1]]></fileID><empty/><list><file><fileID>A</fileID>"
                                           "</file><file><fileID>B</fileID></file></list><mixed>a<b/>c</mixed>"
                                           "<plain>x &amp; y</plain>")}}));
  // Text in a CDATA section does not count as plain text, nor does text mixed with elements. Both
  // read like an element that is absent, so a caller cannot tell these cases apart.
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("fileID")), std::nullopt);
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("empty")), std::nullopt);
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("mixed")), std::nullopt);
  // An escaped character is still plain text and arrives decoded.
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("plain")), QStringLiteral("x & y"));
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("absent")), std::nullopt);
  // The path leads to the first match, here the file with A. siblingForName then moves on to B,
  // and after the last one gives an element that tests false, which can end a loop.
  PelluxElement file = protocol.responseChildForPath({QStringLiteral("list"), QStringLiteral("file")});
  EXPECT_EQ(PelluxProtocol::childStringForName(QStringLiteral("fileID"), file), QStringLiteral("A"));
  file = PelluxProtocol::siblingForName(QStringLiteral("file"), file);
  EXPECT_EQ(PelluxProtocol::childStringForName(QStringLiteral("fileID"), file), QStringLiteral("B"));
  EXPECT_FALSE(PelluxProtocol::siblingForName(QStringLiteral("file"), file));
  EXPECT_EQ(PelluxProtocol::attributeStringForName(QStringLiteral("result"), protocol.responseNode()),
            QStringLiteral("0"));
}

TEST_F(ProtocolTest, ExternalEntitiesAreNeverExpanded) {
  // The file really exists and can be read, so a missing value below cannot be put down to a
  // failed open.
  const QString secret = TestEnvironment::freshFolder() + QStringLiteral("/secret.txt");
  QFile file(secret);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("TOP SECRET");
  file.close();
  TestHttpServer server;
  const QByteArray hostile = "<?xml version=\"1.0\"?><!DOCTYPE response [<!ENTITY x SYSTEM \"file://" +
                             secret.toUtf8() +
                             "\"><!ENTITY y \"inner\">]><response result=\"0\"><aid>&x;</aid><b>&y;</b></response>";
  const std::optional<PelluxError> error = callWith(server, {{200, "text/xml", hostile}});
  // The document is accepted as a whole. Just the element that refers to the external entity has
  // no value.
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("aid")), std::nullopt);
  EXPECT_FALSE(QString::fromUtf8(server.requests().value(0).body).contains(QStringLiteral("SECRET")));
}

TEST_F(ProtocolTest, Base64IsOneLineAndRoundTrips) {
  QByteArray image(100 * 1024, '\0');
  // Steps through the byte values 0 to 250 in scattered order, beginning 0, 138, 25. The size of
  // 102,400 leaves one byte over after groups of three, so the padding at the end is covered too.
  for (qsizetype i = 0; i < image.size(); ++i) image[i] = char((i * 7919) % 251);
  const QString encoded = PelluxProtocol::base64EncodedString(image);
  // Some encoders break base64 into lines; here the text must stay on a single one.
  EXPECT_FALSE(encoded.contains(u'\n'));
  EXPECT_EQ(encoded, QString::fromLatin1(image.toBase64()));
  EXPECT_EQ(PelluxProtocol::base64DecodeData(encoded), image);
  EXPECT_EQ(PelluxProtocol::base64EncodedString({}), QString());
}

TEST_F(ProtocolTest, CertificateChecksAreRelaxedOnlyForTheRequestEndpoint) {
  const auto [certificate, key] = TestHttpServer::makeSelfSignedCertificate(TestEnvironment::freshFolder());
  TestHttpServer server(certificate, key);
  server.answer({200, "text/xml", response("0", "<aid>A-9</aid>")});
  protocol.createRequest(QStringLiteral("taro@example.jp"), QStringLiteral("secret"));
  // The certificate is self-signed and the preference is off, so the connection fails as a network
  // error.
  const std::optional<PelluxError> refused = call(server, protocol);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), kPelluxError_Code_NetworkAccess);

  // Sends the same request again without creating it anew; the preference is the one thing that
  // changed.
  EXPECT_FALSE(call(server, protocol, true));
  EXPECT_EQ(protocol.responseChildStringForName(QStringLiteral("aid")), QStringLiteral("A-9"));

  // Other exchanges with the same host keep their certificate check.
  HttpAnswer other;
  HttpRequest request;
  request.url = server.url(QStringLiteral("/version.txt"));
  // Comes after the relaxed call has succeeded: if the exception were remembered for the host,
  // this exchange would get through and have a body.
  runBesideEventLoop([&] { other = httpGet(request); });
  EXPECT_FALSE(other.body.has_value());
}

TEST_F(ProtocolTest, ThePasswordTravelsInTheClearOnlyToThisComputer) {
  TestHttpServer server;
  server.answer({200, "text/xml", response("0")});
  ServiceEndpoints endpoints;
  protocol.createRequest(QStringLiteral("taro@example.jp"), QStringLiteral("secret"));
  // Sets the endpoints directly instead of through the preferences, so each call can choose its
  // address and whether plain HTTP may leave this computer. Success comes back as "sent", any
  // failure as its message.
  const auto invokeAt = [&](const QString& app, bool allowed) {
    endpoints.app = app;
    endpoints.allowPlainHttpToRemoteHost = allowed;
    std::optional<PelluxError> error;
    runBesideEventLoop([&] { error = protocol.invoke(endpoints); });
    return error ? error->message() : QStringLiteral("sent");
  };
  const QString port = QString::number(server.url().port());
  // Plain HTTP to localhost goes through even though the permission is off.
  EXPECT_EQ(invokeAt(QStringLiteral("http://localhost:%1/Halvern/app/").arg(port), false), QStringLiteral("sent"));
  EXPECT_EQ(server.requests().size(), 1);
  const QString refused = invokeAt(QStringLiteral("http://cards.example.com/Halvern/app/"), false);
  EXPECT_TRUE(
      refused.startsWith(QStringLiteral("The service address http://cards.example.com/Halvern/app/ uses "
                                        "plain HTTP to another computer")))
      << refused.toStdString();
  // Allowed in the settings, the request goes out (here to an address where nothing listens).
  EXPECT_TRUE(invokeAt(QStringLiteral("http://0.0.0.0:1/Halvern/app/"), true)
                  .startsWith(QStringLiteral("Network access failed. Nothing answers at http://0.0.0.0:1/Halvern/app/: "
                                             "check the network connection")));
  // Still the single request from the localhost call.
  EXPECT_EQ(server.requests().size(), 1);
  // A service on this computer that does not answer is most likely not running.
  EXPECT_TRUE(invokeAt(QStringLiteral("http://127.0.0.1:1/Halvern/app/"), false)
                  .contains(QStringLiteral("Start it with quillory-ocr-server")));
}

}  // namespace
