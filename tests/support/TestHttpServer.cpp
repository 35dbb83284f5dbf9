/*
 * Accepts loopback connections, gathers bytes until a whole request is there, records it and sends
 * back a canned answer. All of it hangs on signals and timers, so nothing is accepted or answered
 * unless the event loop of the server's thread runs. Queued answers are used in order, and the one
 * taken last stays in last_ for later requests. An answer that is sent ends its connection.
 */
#include "TestHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

TestHttpServer::TestHttpServer(const QString& certificate, const QString& key) {
  if (certificate.isEmpty()) {
    server_ = std::make_unique<QTcpServer>();
  } else {
    auto server = std::make_unique<QSslServer>();
    QFile certificateFile(certificate), keyFile(key);
    certificateFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll(), QSsl::Pem));
    // The key is read as RSA, the kind makeSelfSignedCertificate asks openssl for; a key of
    // another kind would load as null.
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    server_ = std::move(server);
    tls_ = true;
  }
  // Port 0 lets the system choose a free port, which url() reads back, so test programs running
  // side by side don't collide.
  server_->listen(QHostAddress::LocalHost, 0);
  // For a QSslServer this signal comes after the TLS handshake, so the sockets taken here already
  // carry HTTP. The loop empties the queue, as several connections may wait.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
}

QUrl TestHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                  .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                  .arg(server_->serverPort())
                  .arg(path));
}

void TestHttpServer::serve(QTcpSocket* socket) {
  socket->setParent(this);
  // A request may arrive in several reads; the lambda's copy of the pointer keeps the bytes
  // between them.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
    *buffer += socket->readAll();
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = buffer->left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with Content-Length 20 is complete
    // at 124 bytes. Without that header the length stays 0.
    if (buffer->size() < end + 4 + length) return;
    requests_.append({head, buffer->mid(end + 4, length)});
    if (!answers_.isEmpty()) last_ = answers_.dequeue();
    if (last_.drop) {
      socket->abort();
      return;
    }
    if (last_.hang) return;
    // The answer is copied because another request may replace last_ during the delay.
    QTimer::singleShot(last_.delayMs, socket, [this, socket, answer = last_] { reply(socket, answer); });
  });
}

void TestHttpServer::reply(QTcpSocket* socket, const Answer& answer) {
  QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Whatever\r\n";
  if (!answer.contentType.isEmpty()) reply += "Content-Type: " + answer.contentType + "\r\n";
  reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
  const int pieces = std::max(answer.pieces, 1);
  // Rounded up so no byte is left over: 10 bytes in 3 pieces go as 4, 4 and 2.
  const qsizetype piece = (reply.size() + pieces - 1) / pieces;
  for (int index = 0; index < pieces; ++index)
    QTimer::singleShot(index * answer.pieceIntervalMs, socket,
                       [socket, part = reply.mid(index * piece, piece), last = index == pieces - 1] {
                         socket->write(part);
                         if (last) socket->disconnectFromHost();
                       });
}

std::pair<QString, QString> TestHttpServer::makeSelfSignedCertificate(const QString& folder) {
  const QString certificate = folder + QStringLiteral("/certificate.pem"), key = folder + QStringLiteral("/key.pem");
  QProcess::execute(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
       QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
  return {certificate, key};
}
