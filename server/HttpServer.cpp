/*
 * Serves one request per connection. serve() registers a socket, receive() gathers its bytes until
 * head and body are complete, and answer() picks the handler; protocol requests go through
 * handOff() to a pool thread and return through deliver(), and reply() writes the answer and
 * closes. The connection map, the memory count and the override are touched only on the server
 * object's own thread, so they need no lock. buffered_ is the sum of the connections' reserved
 * shares, which reserve() raises and forget() or refuseForMemory() gives back.
 */
#include "HttpServer.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include "Accounts.h"
#include "ProtocolHandler.h"
#include "base/AppInfo.h"
#include "base/MarkupLimits.h"
#include "protocol/PelluxProtocolConstants.h"

// The path still carries its query; answer() and userPage() cut it off themselves.
struct HttpServer::Exchange {
  QByteArray method;
  QByteArray path;
  QByteArray body;
};

namespace {

// Applies while the blank line that ends the head has not arrived.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Bodies above this size may fill only three quarters of the memory budget, so that large
// bodies held open by slow or hostile clients never keep out an ordinary request.
constexpr qsizetype kSmallBodyBytes = 1024 * 1024;
// What a large body costs until it is answered, in bytes of it: itself, and the card image decoded
// from its base64 text (three quarters of its size), with room for the copies the decoding makes.
constexpr qsizetype kLargeBodyCost = 2;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    // A status set by a test override may be one not listed here.
    default:
      return "Status";
  }
}

QString formValue(const QUrlQuery& form, const char* key) {
  return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// A plus stands for a space in a posted form, but QUrlQuery leaves it alone. It is replaced before
// percent-decoding, which formValue() does later, so "a+b%2Bc" gives "a b+c" and a real plus
// survives.
QUrlQuery formOf(const QByteArray& body) {
  QByteArray text = body;
  text.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(text));
}

// The title is escaped here but the content goes in as markup, so callers must escape any text in
// it that comes from a request. Both values are put in by one arg() call, so a "%1" inside the
// content is left as it is.
QByteArray page(const QString& title, const QString& content) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
             "<body style=\"font-family:sans-serif;max-width:40em;margin:2em auto\"><h1>%1</h1>%2</body></html>")
      .arg(title.toHtmlEscaped(), content)
      .toUtf8();
}

// The form has no action and so posts back to the page that showed it. Any name containing
// "password", such as "old_password", gets a hidden input; the others are taken as mail addresses.
QString form(const QStringList& fields, const QString& button) {
  QString html = QStringLiteral("<form method=\"post\">");
  for (const QString& field : fields) {
    const QString type =
        field.contains(QLatin1String("password")) ? QStringLiteral("password") : QStringLiteral("email");
    html += QStringLiteral("<p><label>%1<br><input name=\"%1\" type=\"%2\" required></label></p>").arg(field, type);
  }
  return html + QStringLiteral("<p><button>%1</button></p></form>").arg(button);
}

}  // namespace

HttpServer::HttpServer(ProtocolHandler& protocol, Accounts& accounts, Options options)
    : protocol_(protocol), accounts_(accounts), options_(std::move(options)) {
  // At least two threads, so that one long request does not hold up all the others even on a
  // single core.
  pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  clock_.start();
}

HttpServer::~HttpServer() {
  // The order matters: first no new connections, then the end of the running handlers, which use
  // this object and protocol_, and only then the sockets.
  server_.reset();
  pool_.waitForDone();
  std::unordered_map<QTcpSocket*, Connection> open;
  // The sockets are cut off from this object before they are deleted, so their destroyed signal
  // cannot call forget() during the teardown.
  open.swap(connections_);
  for (auto& [socket, connection] : open) {
    socket->disconnect(this);
    delete socket;
  }
}

std::optional<QString> HttpServer::listen() {
  // The controls let whoever reaches the port change the service's answers, hence the limit to
  // this machine.
  if (options_.testControls && !options_.address.isLoopback())
    return QStringLiteral("test controls are only offered on a loopback address");
  // Without a certificate path the service speaks plain HTTP.
  if (options_.certificate.isEmpty()) {
    server_ = std::make_unique<QTcpServer>();
  } else {
    QFile certificate(options_.certificate), key(options_.key);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
      return QStringLiteral("cannot read the certificate or its key");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    server_ = std::move(server);
  }
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
  // Out of descriptors: make room and accept again.
  connect(server_.get(), &QTcpServer::acceptError, this, [this] {
    // After an accept error the server stays paused until resumeAccepting() is called. The short
    // wait keeps a lasting shortage from turning into a tight loop, and with the server as its
    // context the timer dies with it.
    dropLongestIdle();
    QTimer::singleShot(100, server_.get(), [this] { server_->resumeAccepting(); });
  });
  // Takes effect only when set before listen().
  server_->setListenBacklogSize(options_.listenBacklog);
  if (!server_->listen(options_.address, options_.port)) return server_->errorString();
  slowSweep_ = new QTimer(this);
  connect(slowSweep_, &QTimer::timeout, this, &HttpServer::dropTooSlow);
  slowSweep_->start(1000);
  return std::nullopt;
}

// Gives the port really bound, which differs from the option when that is 0 and the system
// chooses.
quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

void HttpServer::serve(QTcpSocket* socket) {
  // When every connection is busy none is dropped, and the new one is still taken.
  if (qsizetype(connections_.size()) >= options_.maxConnections) dropLongestIdle();
  // The socket starts as a child of the QTcpServer and would be deleted with it; from here on this
  // object owns it.
  socket->setParent(this);
  Connection& connection = connections_[socket];
  connection.lastActive = clock_.elapsed();
  connection.idle = new QTimer(socket);
  connection.idle->setSingleShot(true);
  connection.idle->setInterval(options_.idleTimeoutMs);
  connect(connection.idle, &QTimer::timeout, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  connection.idle->start();
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  // By the time destroyed is emitted the socket is no longer usable; forget() takes the pointer
  // only as a key.
  connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
}

// May run twice for one socket, from drop() and again when the socket is destroyed; the second
// call finds nothing, so the share is given back once.
void HttpServer::forget(QTcpSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  buffered_ -= found->second.reserved;
  connections_.erase(found);
}

// Busy connections are passed over, because their request is already being worked on.
void HttpServer::dropLongestIdle() {
  auto oldest = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it)
    if (!it->second.busy && (oldest == connections_.end() || it->second.lastActive < oldest->second.lastActive))
      oldest = it;
  if (oldest != connections_.end()) drop(oldest->first);
}

// Past the grace time, a request must have brought the minimum rate for each further moment. With
// a grace of 10000 ms and 1000 bytes a second, a request begun 15000 ms ago is 5000 ms late and is
// dropped if it holds fewer than 5000 bytes.
void HttpServer::dropTooSlow() {
  const qint64 now = clock_.elapsed();
  // Collected first, because drop() erases from the map being walked.
  QList<QTcpSocket*> slow;
  for (const auto& [socket, connection] : connections_) {
    if (connection.busy || connection.firstByte < 0) continue;
    const qint64 late = now - connection.firstByte - options_.requestGraceMs;
    if (late > 0 && connection.buffer.size() < late * options_.minBytesPerSecond / 1000) slow.append(socket);
  }
  for (QTcpSocket* socket : slow) drop(socket);
}

void HttpServer::drop(QTcpSocket* socket) {
  // Gives the memory share back at once; the socket itself is deleted only later, from the event
  // loop.
  forget(socket);
  socket->abort();
  socket->deleteLater();
}

// Runs on each arrival and looks at the whole buffer afresh, so a request may come in pieces of
// any size.
void HttpServer::receive(QTcpSocket* socket) {
  const auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  connection.lastActive = clock_.elapsed();
  // Read even when it is then thrown away, or the bytes would pile up in the socket outside the
  // memory budget.
  const QByteArray arrived = socket->readAll();
  if (connection.busy || connection.answered) return;  // one request a connection: what follows it is not kept
  if (connection.firstByte < 0) connection.firstByte = connection.lastActive;
  connection.buffer += arrived;
  connection.idle->start();
  QByteArray& buffer = connection.buffer;
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) {
    if (buffer.size() > kMaxHeadBytes) reply(socket, 400, "text/plain", "Request head too long.\n");
    return;
  }
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  // Stays 0 without a Content-Length line, and the request is then complete with its head.
  qsizetype length = 0;
  for (const QByteArray& line : lines)
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  if (requestLine.size() < 3 || length < 0) return reply(socket, 400, "text/plain", "Malformed request.\n");
  // Decided on the announced length, so an oversized body is refused without being collected.
  if (length > options_.maxBodyBytes) return reply(socket, 413, "text/plain", "The request is too large.\n");
  // The budget holds what has arrived, not what was announced: a client that announces much
  // and sends little takes nothing from the others.
  const bool large = connection.large = length > kSmallBodyBytes;
  // The 4 is the blank line after the head. If 2 MiB are announced and 512 KiB have arrived, the
  // request is large and costs 1 MiB so far. When reserve() fails it has already answered this
  // socket, so nothing more may be done with the request.
  const qsizetype arrivedBody = std::min(buffer.size() - end - 4, length);
  if (const qsizetype cost = large ? arrivedBody * kLargeBodyCost : arrivedBody;
      connection.reserved < cost && !reserve(socket, cost))
    return;
  // A large body that has shown it is coming gets its whole room at once: growing by doubling
  // would copy it and hold twice its size for a moment.
  if (large && arrivedBody >= kSmallBodyBytes && buffer.capacity() < end + 4 + length) buffer.reserve(end + 4 + length);
  if (buffer.size() < end + 4 + length) return;
  // Moves the bytes out instead of copying them. The head is then cut from the front and whatever
  // follows the announced length from the end.
  Exchange request{requestLine[0], requestLine[1], std::exchange(buffer, QByteArray())};
  request.body.remove(0, end + 4);
  request.body.truncate(length);
  connection.busy = true;
  // Handling may take longer than the idle time; reply() starts the timer again.
  connection.idle->stop();
  answer(socket, std::move(request));
}

// Raises the connection's share to cost, replacing the former share. With a budget of 64 MiB,
// large bodies may take the total up to 48 MiB and small ones up to 64. A small request that does
// not fit is refused itself; a large one first displaces the large request, still arriving, that
// holds the least, so those furthest along can finish. Each round frees a share or refuses the
// asker, so the loop ends.
bool HttpServer::reserve(QTcpSocket* socket, qsizetype cost) {
  Connection& connection = connections_.at(socket);
  const qsizetype budget = connection.large ? options_.maxBufferedBytes / 4 * 3 : options_.maxBufferedBytes;
  while (buffered_ - connection.reserved + cost > budget) {
    QTcpSocket* least = socket;
    if (connection.large)
      for (const auto& [other, receiving] : connections_)
        if (receiving.large && !receiving.busy && !receiving.answered && receiving.reserved > 0 &&
            receiving.reserved < connections_.at(least).reserved)
          least = other;
    refuseForMemory(least);
    if (least == socket) return false;
  }
  buffered_ += cost - connection.reserved;
  connection.reserved = cost;
  return true;
}

void HttpServer::refuseForMemory(QTcpSocket* socket) {
  Connection& connection = connections_.at(socket);
  buffered_ -= connection.reserved;
  // Set to zero so that forget() does not subtract the same share again.
  connection.reserved = 0;
  reply(socket, 503, "text/plain", "The service is busy; try again shortly.\n");
}

void HttpServer::reply(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body) {
  // The answer is the connection's last word; a client that never reads it is closed when idle.
  if (const auto found = connections_.find(socket); found != connections_.end()) {
    Connection& connection = found->second;
    connection.busy = false;
    connection.answered = true;  // what arrives after the answer is not kept
    connection.firstByte = -1;   // nor is its sending cut short as a slow request
    connection.buffer = QByteArray();
    connection.idle->start();
  }
  socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body);
  // Closes only after the bytes written above have been sent.
  socket->disconnectFromHost();
}

void HttpServer::answer(QTcpSocket* socket, Exchange request) {
  const QByteArray path =
      request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
  if (path == kPelluxProtocol_AppPath) {
    if (request.method != "POST") return reply(socket, 405, "text/plain", "Requests are posted.\n");
    // Checked before the hand-off, so that an excessive body never takes up a pool thread.
    if (const std::optional<QString> excess = markupExceeds(request.body))
      return reply(socket, 413, "text/plain", "The request is too large: " + excess->toUtf8() + ".\n");
    return handOff(socket, std::move(request.body));
  }
  if (path.startsWith(kPelluxProtocol_UserPagePath)) {
    int status = 200;
    const QByteArray html = userPage(request, &status);
    return reply(socket, status, "text/html; charset=utf-8", html);
  }
  if (path == "/Halvern/quillory-version.txt")
    return reply(socket, 200, "text/plain; charset=utf-8",
                 QByteArray::number(AppInfo::kBuildNumber) + "\nhttp://127.0.0.1:8860/Halvern/meishi/help.html\n");
  // Without the option this path falls through to the same 404 as an unknown one.
  if (path == "/Halvern/test/next" && options_.testControls && request.method == "POST")
    return setOverride(request, socket);
  reply(socket, 404, "text/plain", "Not found.\n");
}

void HttpServer::handOff(QTcpSocket* socket, QByteArray body) {
  // The socket may be deleted while the handler runs. The QPointer then turns null, and it is
  // tested back on the server's thread, where the sockets live.
  pool_.start([this, target = QPointer<QTcpSocket>(socket), body = std::move(body)]() mutable {
    ProtocolHandler::Reply answer = protocol_.handle(std::move(body));
    QMetaObject::invokeMethod(
        this,
        [this, target, answer = std::move(answer)]() mutable {
          if (target) deliver(target, std::move(answer));
        },
        Qt::QueuedConnection);
  });
}

void HttpServer::deliver(QTcpSocket* socket, ProtocolHandler::Reply answer) {
  int status = 200;
  // Only protocol answers pass through here, so the user pages neither use up an override nor are
  // changed by it.
  if (override_.count > 0) {
    --override_.count;
    if (override_.drop) return socket->abort();
    if (override_.status) status = override_.status;
    if (override_.contentType) answer.contentType = *override_.contentType;
    if (override_.body) answer.body = *override_.body;
    if (override_.delayMilliseconds > 0) {
      // With the socket as context, nothing is sent if it is gone by then. The connection stays
      // busy during the delay, so neither the idle timer nor the sweep closes it.
      QTimer::singleShot(override_.delayMilliseconds, socket,
                         [this, socket, status, answer] { reply(socket, status, answer.contentType, answer.body); });
      return;
    }
  }
  reply(socket, status, answer.contentType, answer.body);
}

// The page name is what follows the common prefix. A request other than POST to a form page only
// shows the form; a POST carries it out, and a refusal comes back as a page with status 400.
QByteArray HttpServer::userPage(const Exchange& request, int* status) {
  const QByteArray page_ =
      request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'))
          .mid(qsizetype(qstrlen(kPelluxProtocol_UserPagePath)));
  const QUrlQuery form_ = formOf(request.body);
  if (page_ == "regist_account.html") {
    if (request.method != "POST")
      return page(QStringLiteral("Create an account"),
                  form({QStringLiteral("mail"), QStringLiteral("password")}, QStringLiteral("Create")));
    QString error;
    const std::optional<QString> aid = accounts_.add(formValue(form_, "mail"), formValue(form_, "password"), &error);
    if (!aid) {
      *status = 400;
      return page(QStringLiteral("Account not created"), QStringLiteral("<p>%1</p>").arg(error.toHtmlEscaped()));
    }
    return page(QStringLiteral("Account created"),
                QStringLiteral("<p>Your account identifier is <b>%1</b>. Log in from Quillory "
                               "with your mail address and password.</p>")
                    .arg(*aid));
  }
  if (page_ == "reset_password.html") {
    if (request.method != "POST")
      return page(QStringLiteral("Change your password"),
                  form({QStringLiteral("mail"), QStringLiteral("old_password"), QStringLiteral("new_password")},
                       QStringLiteral("Change")));
    if (const std::optional<QString> error = accounts_.changePassword(
            formValue(form_, "mail"), formValue(form_, "old_password"), formValue(form_, "new_password"))) {
      *status = 400;
      return page(QStringLiteral("Password not changed"), QStringLiteral("<p>%1</p>").arg(error->toHtmlEscaped()));
    }
    return page(QStringLiteral("Password changed"),
                QStringLiteral("<p>Log in from Quillory with the new password.</p>"));
  }
  if (page_ == "help.html")
    return page(
        QStringLiteral("Quillory and the local service"),
        QStringLiteral("<p>This service reads the cards Quillory uploads and returns their fields. "
                       "<a href=\"regist_account.html\">Create an account</a>, then log in from Quillory.</p>"));
  *status = 404;
  return page(QStringLiteral("Not found"), QString());
}

// The form "count=2&status=503" turns the next two protocol answers into 503, after which they are
// normal again. A missing count means one; a missing status or delay reads as 0, which deliver()
// takes as no change.
void HttpServer::setOverride(const Exchange& request, QTcpSocket* socket) {
  const QUrlQuery form_ = formOf(request.body);
  Override next;
  next.count = formValue(form_, "count").isEmpty() ? 1 : formValue(form_, "count").toInt();
  next.status = formValue(form_, "status").toInt();
  // Tested for presence, not content, so a test can also ask for an empty type or body.
  if (form_.hasQueryItem(QStringLiteral("contentType"))) next.contentType = formValue(form_, "contentType").toUtf8();
  if (form_.hasQueryItem(QStringLiteral("body"))) next.body = formValue(form_, "body").toUtf8();
  next.delayMilliseconds = formValue(form_, "delayMs").toInt();
  next.drop = formValue(form_, "drop") == QLatin1String("1");
  // Replaces the former override whole, whatever was left of its count; a count of 0 therefore
  // switches it off.
  override_ = next;
  reply(socket, 200, "text/plain", "OK\n");
}
