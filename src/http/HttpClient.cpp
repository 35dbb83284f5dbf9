/*
 * Runs one blocking HTTP transfer per call through libcurl. GET and POST share perform, which
 * tells them apart by whether a body was passed; it sets up a fresh handle, so nothing but
 * libcurl's one-time global setup carries over between calls. While curl_easy_perform runs,
 * libcurl calls back into collect, which gathers the body, and checkProgress, which can abort;
 * both write to locals of perform. An answer either holds a body and a status, or only an error
 * text.
 */
#include "http/HttpClient.h"

#include <curl/curl.h>

#include <QHash>
#include <chrono>
#include <memory>
#include <mutex>

#include "base/AppInfo.h"

namespace {

struct Download {
  QByteArray body;
  qsizetype maxBytes;
};

// Returning fewer bytes than were handed over makes libcurl fail the transfer, which is how the
// size limit works. With maxBytes 1048576 and 1048000 bytes held, a chunk of 1000 would make
// 1049000, so it is refused whole.
size_t collect(char* data, size_t size, size_t count, void* target) {
  auto* download = static_cast<Download*>(target);
  const size_t bytes = size * count;
  if (download->body.size() + qsizetype(bytes) > download->maxBytes) return 0;  // ends the transfer
  download->body.append(data, qsizetype(bytes));
  return bytes;
}

using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The global setup must come before the first handle, and call_once keeps threads that start
// together from running it twice. The handle is null when libcurl cannot make one.
Curl newHandle() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return Curl(curl_easy_init(), &curl_easy_cleanup);
}

// What the progress callback watches: a stop request, and how long since a byte last moved.
struct Watch {
  const std::stop_token* stop;
  int stallSeconds;
  // Bytes of both directions added up, so a slow upload counts as movement too. The clock starts
  // when the Watch is made: time spent connecting without a byte already counts towards the stall.
  curl_off_t moved = 0;
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  bool stalled = false;
};

// libcurl asks at least once a second, also while no byte moves; non-zero aborts the transfer.
int checkProgress(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->stop->stop_requested()) return 1;
  if (watch->stallSeconds <= 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (received + sent != watch->moved) {
    watch->moved = received + sent;
    watch->lastMove = now;
  } else if (now - watch->lastMove >= std::chrono::seconds(watch->stallSeconds)) {
    // A stop request and a stall abort with the same curl code; this flag lets perform tell them
    // apart.
    watch->stalled = true;
    return 1;
  }
  return 0;
}

// A body that is present but empty is still a POST, of length 0. libcurl keeps bare pointers to
// the header list, the body, the error buffer, the Download and the Watch, so these must live
// until curl_easy_perform returns.
HttpAnswer perform(const HttpRequest& request, const std::optional<QByteArray>& postBody) {
  if (request.stop.stop_requested()) return {std::nullopt, QStringLiteral("cancelled"), 0, {}};
  Curl curl = newHandle();
  if (!curl) return {std::nullopt, QStringLiteral("cannot start a transfer"), 0, {}};
  CURL* handle = curl.get();
  Headers headers(curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache"),
                  &curl_slist_free_all);
  if (postBody) {
    const QByteArray type = "Content-Type: " + request.contentType;
    // Appending returns the head of the same list, so the owner must let go of it first; otherwise
    // reset would free the list it is about to hold.
    headers.reset(curl_slist_append(headers.release(), type.constData()));
    // A header name without a value removes the header: libcurl would otherwise announce larger
    // bodies with "Expect: 100-continue" and wait for the server's go-ahead.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
  }
  const QByteArray address = request.url.toEncoded();
  const QByteArray agent =
      request.userAgent.isEmpty() ? QByteArray(AppInfo::kApplicationName) + '/' + AppInfo::kVersion : request.userAgent;
  char reason[CURL_ERROR_SIZE] = {};
  Download download{{}, request.maxBytes};
  curl_easy_setopt(handle, CURLOPT_URL, address.constData());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  Watch watch{&request.stop, request.stallSeconds};
  // With stallSeconds 30, connecting may take 30 seconds and no total limit is set, leaving the
  // rest to checkProgress. With 0, timeoutSeconds bounds everything, connecting included.
  if (request.stallSeconds > 0)
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(request.stallSeconds));
  else
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(request.timeoutSeconds));
  // Keeps libcurl from using signals for timeouts, which do not go well with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.constData());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
  // Progress calls are off by default. A default-constructed stop token can never be stopped, so
  // without a stall limit there is nothing to watch.
  if (request.stop.stop_possible() || request.stallSeconds > 0) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
  }
  if (request.acceptAnyCertificate) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (postBody) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, postBody->constData());
    // The explicit size lets a body contain zero bytes, which would otherwise end it early.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
  } else {
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Turns a status of 400 or more into a failed transfer: a GET answered 404 gives no body and
    // status 0, with the reason in error. A POST leaves this unset and returns the 404 page with
    // its status.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  }
  const CURLcode code = curl_easy_perform(handle);
  // Must come before the check of code, which would report only an aborted callback.
  if (watch.stalled)
    return {std::nullopt, QStringLiteral("no data moved for %1 seconds").arg(request.stallSeconds), 0, {}};
  if (code != CURLE_OK) return {std::nullopt, QString::fromUtf8(reason[0] ? reason : curl_easy_strerror(code)), 0, {}};
  // A success without content, such as 204, still has a body here, an empty one.
  HttpAnswer answer{download.body, {}, 0, {}};
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  // The text belongs to the handle, so it is copied before the handle is freed; it stays null when
  // the server sent no such header.
  char* type = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    answer.contentType = QString::fromLatin1(type);
  return answer;
}

}  // namespace

HttpAnswer httpGet(const HttpRequest& request) { return perform(request, std::nullopt); }

HttpAnswer httpPost(const HttpRequest& request, const QByteArray& body) { return perform(request, body); }

QString httpReasonPhrase(long status) {
  static const QHash<long, const char*> phrases{{200, "OK"},
                                                {201, "Created"},
                                                {204, "No Content"},
                                                {301, "Moved Permanently"},
                                                {302, "Found"},
                                                {304, "Not Modified"},
                                                {400, "Bad Request"},
                                                {401, "Unauthorized"},
                                                {403, "Forbidden"},
                                                {404, "Not Found"},
                                                {405, "Method Not Allowed"},
                                                {408, "Request Timeout"},
                                                {413, "Payload Too Large"},
                                                {429, "Too Many Requests"},
                                                {500, "Internal Server Error"},
                                                {501, "Not Implemented"},
                                                {502, "Bad Gateway"},
                                                {503, "Service Unavailable"},
                                                {504, "Gateway Timeout"}};
  return QString::fromLatin1(phrases.value(status, "Unknown Status"));
}
