#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <unordered_map>

#include "ProtocolHandler.h"

class Accounts;
class QTcpServer;
class QTcpSocket;

// The service over HTTP (or HTTPS with a certificate): the request endpoint at /Halvern/app/,
// the user pages at /Halvern/meishi/ (creating an account, changing a password, help), the
// version file, and, when asked for on a loopback address, controls that make the next answers
// misbehave for tests.
//
// One program serves many clients: requests are answered on a pool of threads, so a slow one
// (a large card being read) does not hold up the others; a connection that sends nothing for a
// while is closed, and so is one whose request arrives slower than a minimum rate (a trickle of
// bytes would otherwise hold it open for ever); when the connections reach their limit the one
// idle longest makes way; and the bytes of bodies received so far share one memory budget,
// beyond which a request is refused with 503 (large bodies get only part of it, so small requests
// always find room). What a body announces reserves nothing until it arrives.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8860;
    QString certificate;  // PEM; with a key, the server speaks HTTPS
    QString key;
    bool testControls = false;
    qsizetype maxBodyBytes = qsizetype(64) << 20;
    qsizetype maxBufferedBytes = qsizetype(256) << 20;  // all bodies being received together
    int idleTimeoutMs = 30000;
    // After the first byte of a request and this grace, it must have come at this average rate.
    int requestGraceMs = 10000;
    qsizetype minBytesPerSecond = 2048;
    qsizetype maxConnections = 4096;
    int listenBacklog = 1024;
  };

  HttpServer(ProtocolHandler& protocol, Accounts& accounts, Options options);
  ~HttpServer() override;

  // Starts listening; gives the reason on failure.
  std::optional<QString> listen();
  quint16 port() const;

 private:
  struct Exchange;
  struct Connection {
    QByteArray buffer;
    qsizetype reserved = 0;  // the body's share of the memory budget
    qint64 lastActive = 0;
    qint64 firstByte = -1;  // when the request began to arrive
    bool busy = false;      // a request is being answered
    bool large = false;     // its body is large (a card image)
    bool answered = false;  // its one request answered (or refused); what follows is not kept
    class QTimer* idle = nullptr;
  };
  struct Override {
    int count = 0;
    int status = 0;
    std::optional<QByteArray> contentType;
    std::optional<QByteArray> body;
    int delayMilliseconds = 0;
    bool drop = false;
  };

  void serve(QTcpSocket* socket);
  void receive(QTcpSocket* socket);
  void forget(QTcpSocket* socket);
  void dropLongestIdle();
  // Closes the connections whose request arrives too slowly.
  void dropTooSlow();
  void drop(QTcpSocket* socket);
  // Reserves the connection's cost in the memory budget. When it does not fit, the large bodies
  // that have come least far make way (answered 503), so that those nearly there finish rather
  // than each being turned away in turn. False when this connection was the one refused.
  bool reserve(QTcpSocket* socket, qsizetype cost);
  void refuseForMemory(QTcpSocket* socket);
  void answer(QTcpSocket* socket, Exchange request);
  // The body is moved along, never copied: a large one is cut up in place while it is read.
  void handOff(QTcpSocket* socket, QByteArray body);
  void deliver(QTcpSocket* socket, ProtocolHandler::Reply answer);
  void reply(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body);
  QByteArray userPage(const Exchange& request, int* status);
  void setOverride(const Exchange& request, QTcpSocket* socket);

  ProtocolHandler& protocol_;
  Accounts& accounts_;
  Options options_;
  std::unique_ptr<QTcpServer> server_;
  QThreadPool pool_;
  QElapsedTimer clock_;
  class QTimer* slowSweep_ = nullptr;
  std::unordered_map<QTcpSocket*, Connection> connections_;
  qsizetype buffered_ = 0;  // bytes reserved by bodies being received
  Override override_;
};
