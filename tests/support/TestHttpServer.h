#pragma once

#include <QByteArray>
#include <QList>
#include <QQueue>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>
#include <memory>

// A real HTTP(S) server on a free loopback port, in the test's thread, answering each request
// with the next canned answer (the last one repeats). Requests are recorded. Serve it by keeping
// the event loop running while the client works on another thread (runBesideEventLoop).
class TestHttpServer : public QObject {
 public:
  struct Answer {
    int status = 200;
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
    bool drop = false;  // close the connection without answering
    bool hang = false;  // take the request and never answer
    int delayMs = 0;    // wait this long before answering
    // The answer goes out in this many pieces, this far apart (a slow line).
    int pieces = 1;
    int pieceIntervalMs = 0;
  };
  struct Request {
    QByteArray head;
    QByteArray body;
  };

  // With a certificate and key (PEM files), the server speaks HTTPS.
  explicit TestHttpServer(const QString& certificate = {}, const QString& key = {});
  // A server whose every answer is this one.
  explicit TestHttpServer(const Answer& always) : TestHttpServer() { last_ = always; }

  QUrl url(const QString& path = QStringLiteral("/Halvern/app/")) const;
  void answer(const Answer& answer) { answers_.enqueue(answer); }
  const QList<Request>& requests() const { return requests_; }

  // Makes a self-signed certificate for 127.0.0.1 in the folder; gives (certificate, key) paths.
  static std::pair<QString, QString> makeSelfSignedCertificate(const QString& folder);

 private:
  void serve(QTcpSocket* socket);
  void reply(QTcpSocket* socket, const Answer& answer);

  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  QQueue<Answer> answers_;
  Answer last_;
  QList<Request> requests_;
};
