/*
 * Builds an XML request with libxml2, posts it and turns the answer into an error or a document
 * that can be searched. createRequest comes first; invoke then writes the document out, checks the
 * HTTP status and content type of the answer, and passes its body to validateResponse, which
 * parses it and sets status_. The object owns one request and one response document, and elements
 * are bare pointers into them, so replacing a document invalidates the elements taken from it.
 * Lookups on an empty element find nothing, so they chain without checks.
 */
#include "service/PelluxProtocol.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/bio.h>
#include <openssl/evp.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "base/AppInfo.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/MarkupLimits.h"
#include "http/HttpClient.h"
#include "protocol/PelluxProtocolConstants.h"

namespace {

// A transfer fails after this long without progress (a whole card image may take longer).
constexpr int kStallSeconds = 10;
constexpr int kAttempts = 2;
// 256 MiB, 268435456 bytes, which keeps an answer's length within the int that xmlReadMemory
// takes.
constexpr qsizetype kMaxAnswerBytes = qsizetype(256) << 20;
// A file list of half a million cards fits; an answer built to make the parser crawl does not.
constexpr MarkupLimits kAnswerMarkupLimits{.maxElements = 4'000'000, .maxAttributesPerElement = 32};

xmlDoc* document(void* pointer) { return static_cast<xmlDoc*>(pointer); }
xmlNode* element(void* pointer) { return static_cast<xmlNode*>(pointer); }

// Borrows the array's bytes. A temporary such as name.toUtf8() lives until the full expression
// ends, so the result may go straight into a call but must not be stored.
const xmlChar* xml(const QByteArray& text) { return reinterpret_cast<const xmlChar*>(text.constData()); }

QString fromXml(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// The operating system's name and version, from os-release.
std::pair<QString, QString> operatingSystem() {
  QString name = QStringLiteral("Linux"), version;
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const qsizetype equals = line.indexOf('=');
      if (equals < 0) continue;
      // VERSION_ID="1.2" gives 1.2. The prefixes below include the equals sign and are tested from
      // the start of the line, so PRETTY_NAME= and VERSION= do not match.
      const QString value = QString::fromUtf8(line.mid(equals + 1)).remove(u'"').remove(u'\'');
      if (line.startsWith("NAME=")) name = value;
      if (line.startsWith("VERSION_ID=")) version = value;
    }
    break;
  }
  return {name, version};
}

// The leading decimal integer, as C's strtol reads it; none when the text holds no digits first.
long leadingInteger(const QByteArray& text) { return std::strtol(text.constData(), nullptr, 10); }

PelluxError parsingError(const QString& format, const QString& first = {}, const QString& second = {}) {
  QString message = localized(format);
  if (!first.isNull()) message = second.isNull() ? formatted(message, first) : formatted(message, first, second);
  return PelluxError::pelluxErrorWithCode(kPelluxError_Code_XML, message);
}

}  // namespace

QString PelluxProtocol::pelluxProtocolVersion() { return QLatin1String(AppInfo::kPelluxProtocolVersion); }

QString PelluxProtocol::userAgentString() {
  // Built on the first call and then kept, so os-release is read once even when several threads
  // arrive together.
  static const QString agent = [] {
    const auto [system, version] = operatingSystem();
    // A space separates the product tokens of a user agent, so a system called Example OS is sent
    // as ExampleOS.
    return formatted(QStringLiteral("%@/%@ %@/%@"), QString::fromLatin1(AppInfo::kApplicationName).remove(u' '),
                     QString::number(AppInfo::kBuildNumber), QString(system).remove(u' '), version);
  }();
  return agent;
}

// ---- request ----

PelluxProtocol::PelluxProtocol(const QString& method) : method_(method) {
  // libxml2 sets up its global tables once, before any thread parses; later calls do nothing.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
}

PelluxProtocol::~PelluxProtocol() {
  freeResponse();
  // Frees the tree under the root with its attached parameters. An element from newRequestChild
  // that was not attached is outside this tree and is not freed here.
  if (request_) xmlFreeDoc(document(request_));
}

void PelluxProtocol::createRequest(const std::optional<QString>& mailaddress, const std::optional<QString>& password) {
  if (request_) xmlFreeDoc(document(request_));
  xmlDoc* request = xmlNewDoc(xml("1.0"));
  xmlNode* root = xmlNewDocNode(request, nullptr, xml(kPelluxProtocolParameter_request), nullptr);
  xmlDocSetRootElement(request, root);
  xmlNewProp(root, xml(kPelluxProtocolParameter_command), xml(method_.toUtf8()));
  xmlNewProp(root, xml(kPelluxProtocolParameter_version), xml(pelluxProtocolVersion().toUtf8()));
  // Both members must be set before the calls below, which fail without them. An absent value
  // still produces its parameter, as an empty element.
  request_ = request;
  requestNode_ = root;
  addRequestNodeWithName(QLatin1String(kPelluxProtocolParameter_mailaddress), mailaddress.value_or(QString()));
  addRequestNodeWithName(QLatin1String(kPelluxProtocolParameter_password), password.value_or(QString()));
}

PelluxElement PelluxProtocol::newRequestChild(const QString& name, const std::optional<QString>& value) {
  if (!request_) return {};
  xmlNode* node = xmlNewDocNode(document(request_), nullptr, xml(name.toUtf8()), nullptr);
  // Added as character data: markup characters are escaped when the document is written.
  if (value && !value->isEmpty()) {
    const QByteArray text = value->toUtf8();
    xmlNodeAddContentLen(node, xml(text), int(text.size()));
  }
  return PelluxElement(node);
}

bool PelluxProtocol::addRequestNode(PelluxElement node) {
  if (!requestNode_) {
    // The method takes ownership even without a request, so the element is freed here and the
    // caller must not use it afterwards.
    xmlFreeNode(element(node.node_));
    return false;
  }
  return xmlAddChild(element(requestNode_), element(node.node_)) != nullptr;
}

bool PelluxProtocol::addRequestNodeWithName(const QString& name, const std::optional<QString>& value) {
  return request_ && addRequestNode(newRequestChild(name, value));
}

void PelluxProtocol::addChild(PelluxElement parent, PelluxElement child) {
  xmlAddChild(element(parent.node_), element(child.node_));
}

void PelluxProtocol::setAttribute(PelluxElement node, const QString& name, const QString& value) {
  xmlSetProp(element(node.node_), xml(name.toUtf8()), xml(value.toUtf8()));
}

QByteArray PelluxProtocol::requestBody() const {
  if (!request_) return {};
  xmlChar* buffer = nullptr;
  int length = 0;
  // The 0 turns off indentation. libxml2 allocates the buffer, so its bytes are copied into body
  // before xmlFree releases it.
  xmlDocDumpFormatMemoryEnc(document(request_), &buffer, &length, "UTF-8", 0);
  const QByteArray body(reinterpret_cast<const char*>(buffer), length);
  xmlFree(buffer);
  return body;
}

// ---- exchange ----

void PelluxProtocol::freeResponse() {
  if (response_) xmlFreeDoc(document(response_));
  response_ = nullptr;
  responseNode_ = nullptr;
}

namespace {

bool isThisComputer(const QUrl& url) {
  // The host is judged by its spelling, with no name lookup. Both ends of the pattern are
  // anchored: api.localhost matches, while mylocalhost, which lacks the dot, does not.
  static const QRegularExpression loopbackAddress(
      QStringLiteral("^(127(\\.\\d{1,3}){3}|::1|localhost|.+\\.localhost)$"));
  return loopbackAddress.match(url.host().toLower()).hasMatch();
}

// A request endpoint the password must not be sent to: plain HTTP to another computer, unless the
// settings allow it.
bool sendsPasswordInTheClear(const ServiceEndpoints& endpoints) {
  const QUrl url(endpoints.app);
  if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return false;
  return !isThisComputer(url) && !endpoints.allowPlainHttpToRemoteHost;
}

// Nothing answered: what the user can do about it. A service on this computer is most likely not
// running.
QString unanswered(const QString& address) {
  if (isThisComputer(QUrl(address)))
    return formatted(localized(QStringLiteral("Network access failed. Nothing answers at %@: the local Pellux service "
                                              "may not be running. Start it with quillory-ocr-server (scripts/run "
                                              "starts it), or check the service address in Preferences.")),
                     address);
  return formatted(localized(QStringLiteral("Network access failed. Nothing answers at %@: check the network "
                                            "connection, and the service address in Preferences.")),
                   address);
}

}  // namespace

std::optional<PelluxError> PelluxProtocol::invoke(const ServiceEndpoints& endpoints, std::stop_token stop) {
  // Dropped before anything can fail, so that lookups after a failed call do not find the previous
  // answer.
  freeResponse();
  if (sendsPasswordInTheClear(endpoints))
    return PelluxError::pelluxErrorWithCode(
        kPelluxError_Code_NetworkAccess,
        formatted(localized(QStringLiteral("The service address %@ uses plain HTTP to another computer, which would "
                                           "send your password unprotected. Use an https:// address, or set "
                                           "pelluxAllowPlainHttpToRemoteHost to allow it.")),
                  endpoints.app));
  HttpRequest request;
  request.url = QUrl(endpoints.app);
  request.acceptAnyCertificate = endpoints.acceptAnyCertificate;
  request.stallSeconds = kStallSeconds;
  request.maxBytes = kMaxAnswerBytes;
  request.contentType = kPelluxProtocol_RequestContentType;
  request.userAgent = userAgentString().toUtf8();
  request.stop = stop;
  const QByteArray body = requestBody();

  HttpAnswer answer;
  // Another try is made just when no body came back; an answer with an error status ends the loop.
  // The service may thus receive the same request twice. With a stop already requested nothing is
  // sent, and the network error below is returned.
  for (int attempt = 0; attempt < kAttempts && !answer.body && !stop.stop_requested(); ++attempt)
    answer = httpPost(request, body);
  if (!answer.body)
    return PelluxError::pelluxErrorWithCode(kPelluxError_Code_NetworkAccess, unanswered(endpoints.app), answer.error);
  // A status of 0 skips the HTTP checks here and further down, leaving the verdict to
  // validateResponse.
  if (answer.status != 0) {
    if (answer.status < 200 || answer.status > 299)
      return PelluxError::pelluxErrorWithCode(kPelluxError_Code_Http,
                                              formatted(localized(QStringLiteral("Unexpected HTTP response: %ld: %@")),
                                                        qlonglong(answer.status), httpReasonPhrase(answer.status)));
    if (answer.contentType.isEmpty())
      return PelluxError::pelluxErrorWithCode(
          kPelluxError_Code_Http, formatted(localized(QStringLiteral("Unexpected HTTP Content-Type: %@")), QVariant()));
  }
  const QString mediaType = answer.contentType.section(u';', 0, 0).trimmed().toLower();
  static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
  // The declared character set, when it is one we know; the document's own declaration (or
  // UTF-8) decides otherwise.
  QByteArray charset = charsetPattern.match(answer.contentType).captured(1).toLatin1();
  if (!charset.isEmpty() && !QStringDecoder(charset.constData()).isValid()) charset.clear();
  if (answer.status != 0) {
    // A body of this type is taken as error text, and is tested ahead of the XML rule so that the
    // text reaches the caller.
    if (mediaType.startsWith(QLatin1String(kPelluxProtocol_ErrorContentType))) {
      QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
      return PelluxError::pelluxErrorWithCode(kPelluxError_Code_Pellux,
                                              localized(QStringLiteral("PELLUX internal error.")),
                                              QString(decoder.decode(*answer.body)));
    }
    if (!mediaType.contains(QLatin1String("/xml")) && !mediaType.contains(QLatin1String("+xml")))
      return PelluxError::pelluxErrorWithCode(
          kPelluxError_Code_Http, formatted(localized(QStringLiteral("Unexpected HTTP Content-Type: %@")), mediaType));
  }
  return validateResponse(*answer.body, charset);
}

std::optional<PelluxError> PelluxProtocol::validateResponse(const QByteArray& body, const QByteArray& charset) {
  freeResponse();
  // Stays at -1 on each return before the result attribute has been read as a number from 0 up.
  status_ = -1;
  if (const std::optional<QString> excess = markupExceeds(body, kAnswerMarkupLimits))
    return parsingError(QStringLiteral("Parsing response body failed: %s"), *excess);
  // No network, no DTD loading and no entity substitution: a hostile answer can neither read local
  // files nor reach other hosts, and its entities stay unexpanded (and so have no text value).
  xmlDoc* parsed =
      xmlReadMemory(body.constData(), int(body.size()), nullptr, charset.isEmpty() ? nullptr : charset.constData(),
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  response_ = parsed;
  if (!parsed)
    return PelluxError::pelluxErrorWithCode(kPelluxError_Code_XML,
                                            localized(QStringLiteral("Parsing response body failed.")));
  const QString response = QLatin1String(kPelluxProtocolParameter_response);
  xmlNode* root = xmlDocGetRootElement(parsed);
  if (!root) return parsingError(QStringLiteral("Parsing response body failed: %s"), response);
  if (fromXml(root->name) != response)
    return parsingError(QStringLiteral("Parsing response body failed: %s, %s"), response, fromXml(root->name));
  // Set once the root's name is right, so lookups find nothing in another kind of document. It
  // stays set when the result reports an error, so the answer's parameters remain readable.
  responseNode_ = root;
  const std::optional<QString> result =
      attributeStringForName(QLatin1String(kPelluxProtocolParameter_result), PelluxElement(root));
  if (!result || result->isEmpty()) return parsingError(QStringLiteral("Parsing response body failed: %s"), response);
  // Trailing text is ignored, so 12 abc counts as 12. A negative number is refused, which keeps -1
  // free to mean that there is no result.
  const long value = leadingInteger(result->toUtf8());
  if (value < 0) return parsingError(QStringLiteral("Parsing response body failed: %s"), response);
  // The clamp matters where long is wider than int: 3000000000 is stored as 2147483647, while a
  // plain cast would turn it into -1294967296.
  status_ = int(std::min<long>(value, std::numeric_limits<int>::max()));
  return PelluxError::pelluxErrorForResultValue(status_);
}

// ---- lookups ----

PelluxElement PelluxProtocol::childForName(const QString& name, PelluxElement parent) {
  if (!parent) return {};
  const QByteArray wanted = name.toUtf8();
  // Searches direct children and returns the first match in document order. The type test passes
  // over whitespace text and comments; namespaces are not compared.
  for (xmlNode* child = element(parent.node_)->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, xml(wanted)) == 0) return PelluxElement(child);
  return {};
}

std::optional<QString> PelluxProtocol::childStringForName(const QString& name, PelluxElement parent) {
  return stringValue(childForName(name, parent));
}

PelluxElement PelluxProtocol::childForPath(const QStringList& path, PelluxElement parent) {
  PelluxElement node = parent;
  // Follows the first match at each step without going back: if the first a has no b, the path a,
  // b finds nothing even when a second a has one. An empty path returns parent itself.
  for (const QString& name : path) node = childForName(name, node);
  return node;
}

std::optional<QString> PelluxProtocol::childStringForPath(const QStringList& path, PelluxElement parent) {
  return stringValue(childForPath(path, parent));
}

PelluxElement PelluxProtocol::siblingForName(const QString& name, PelluxElement current) {
  if (!current) return {};
  const QByteArray wanted = name.toUtf8();
  // Starts after current, so childForName followed by repeated calls of this method visits the
  // elements of one name in turn, until an empty element ends the walk.
  for (xmlNode* next = element(current.node_)->next; next; next = next->next)
    if (next->type == XML_ELEMENT_NODE && xmlStrcmp(next->name, xml(wanted)) == 0) return PelluxElement(next);
  return {};
}

std::optional<QString> PelluxProtocol::attributeStringForName(const QString& name, PelluxElement node) {
  if (!node) return std::nullopt;
  // Returns an allocated copy that must be freed. A present but empty attribute gives an empty
  // string and an absent one none, so validateResponse tests for both.
  xmlChar* value = xmlGetProp(element(node.node_), xml(name.toUtf8()));
  if (!value) return std::nullopt;
  const QString text = fromXml(value);
  xmlFree(value);
  return text;
}

std::optional<QString> PelluxProtocol::stringValue(PelluxElement found) {
  const xmlNode* node = element(found.node_);
  // An element without content has no child and gives none, just like one that was not found.
  // Mixed content, a CDATA section or an entity reference gives none as well.
  if (!node || !node->children || node->children != node->last || node->children->type != XML_TEXT_NODE)
    return std::nullopt;
  return fromXml(node->children->content);
}

// ---- Base64 ----

QString PelluxProtocol::base64EncodedString(const QByteArray& bytes) {
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* memory = BIO_new(BIO_s_mem());
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  BIO_push(base64, memory);
  // The encoder holds back an incomplete last group of three bytes until the flush, which pads it:
  // abcd becomes YWJjZA==, with ZA== written by the flush.
  if (!bytes.isEmpty()) BIO_write(base64, bytes.constData(), int(bytes.size()));
  (void)BIO_flush(base64);
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  // Copied while the chain still exists, as data points into the memory that BIO_free_all
  // releases.
  const QString text = QString::fromUtf8(data, qsizetype(length));
  BIO_free_all(base64);
  return text;
}

QByteArray PelluxProtocol::base64DecodeData(const QString& text) {
  const QByteArray encoded = text.toUtf8();
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* memory = BIO_new_mem_buf(encoded.constData(), int(encoded.size()));
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  BIO_push(base64, memory);
  // Four characters give at most three bytes, so a buffer of the encoded size has room: the 8
  // characters of YWJjZA== decode to 4 bytes.
  QByteArray decoded(encoded.size(), Qt::Uninitialized);
  const int length = BIO_read(base64, decoded.data(), int(decoded.size()));
  BIO_free_all(base64);
  // Cuts off the unfilled tail. BIO_read returns 0 or less when nothing was decoded, which leaves
  // an empty array.
  decoded.truncate(std::max(length, 0));
  return decoded;
}
