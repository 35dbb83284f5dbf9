#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

#include "errors/PelluxError.h"
#include "prefs/PelluxClientPreference.h"

// An element of a request or answer document, valid while the protocol object that gave it lives;
// false when a lookup found nothing.
class PelluxElement {
 public:
  PelluxElement() = default;
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const PelluxElement&) const = default;

 private:
  friend class PelluxProtocol;
  explicit PelluxElement(void* node) : node_(node) {}
  void* node_ = nullptr;  // the XML library's node, known only to the protocol
};

// One service call: builds the XML request, posts it to the service's request endpoint, checks
// the answer and offers lookups into it. Used by one worker thread and then discarded.
class PelluxProtocol {
 public:
  explicit PelluxProtocol(const QString& method = QString());
  ~PelluxProtocol();
  PelluxProtocol(const PelluxProtocol&) = delete;
  PelluxProtocol& operator=(const PelluxProtocol&) = delete;

  static QString pelluxProtocolVersion();
  static QString userAgentString();

  // ---- request ----
  void createRequest(const std::optional<QString>& mailaddress = std::nullopt,
                     const std::optional<QString>& password = std::nullopt);
  PelluxElement requestNode() const { return PelluxElement(requestNode_); }
  // A new element of the request document, not yet attached; none without a request.
  PelluxElement newRequestChild(const QString& name, const std::optional<QString>& value = std::nullopt);
  // Attaches an element as the next parameter; false (the element freed) without a request.
  bool addRequestNode(PelluxElement node);
  bool addRequestNodeWithName(const QString& name, const std::optional<QString>& value);
  // Attaches a new element under another new element (a list parameter and its entries).
  static void addChild(PelluxElement parent, PelluxElement child);
  static void setAttribute(PelluxElement node, const QString& name, const QString& value);
  // The request as it is sent.
  QByteArray requestBody() const;

  // ---- exchange ----
  // Posts the request to the endpoints' request address. stop: a stop request abandons the
  // exchange (a network error).
  std::optional<PelluxError> invoke(const ServiceEndpoints& endpoints, std::stop_token stop = {});
  int status() const { return status_; }

  // ---- response lookups; none when a step finds nothing ----
  PelluxElement responseNode() const { return PelluxElement(responseNode_); }
  PelluxElement responseChildForName(const QString& name) const { return childForName(name, responseNode()); }
  std::optional<QString> responseChildStringForName(const QString& name) const {
    return childStringForName(name, responseNode());
  }
  PelluxElement responseChildForPath(const QStringList& path) const { return childForPath(path, responseNode()); }
  std::optional<QString> responseChildStringForPath(const QStringList& path) const {
    return childStringForPath(path, responseNode());
  }
  static PelluxElement childForName(const QString& name, PelluxElement parent);
  static std::optional<QString> childStringForName(const QString& name, PelluxElement parent);
  static PelluxElement childForPath(const QStringList& path, PelluxElement parent);
  static std::optional<QString> childStringForPath(const QStringList& path, PelluxElement parent);
  static PelluxElement siblingForName(const QString& name, PelluxElement current);
  static std::optional<QString> attributeStringForName(const QString& name, PelluxElement node);
  // The element's text: only an element whose one child is a text node has one.
  static std::optional<QString> stringValue(PelluxElement node);

  // ---- Base64, one line, standard alphabet ----
  static QString base64EncodedString(const QByteArray& bytes);
  static QByteArray base64DecodeData(const QString& text);

  // Checks a parsed answer; exposed for the tests of the validation rules.
  std::optional<PelluxError> validateResponse(const QByteArray& body, const QByteArray& charset);

 private:
  void freeResponse();

  QString method_;
  // The XML library's documents and root elements, behind untyped pointers so that its types
  // stay out of this header.
  void* request_ = nullptr;
  void* requestNode_ = nullptr;
  void* response_ = nullptr;
  void* responseNode_ = nullptr;
  int status_ = -1;
};
