#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

class Accounts;
class FileStore;
class Recognizer;
struct XmlElement;
class QXmlStreamWriter;

// Answers the service's request documents: the six methods with their result codes. Requests may
// be handled on several threads at once: reading a card runs unguarded, in parallel, and the
// store is changed and read under one lock.
class ProtocolHandler {
 public:
  struct Reply {
    QByteArray contentType;
    QByteArray body;
  };

  ProtocolHandler(Accounts& accounts, FileStore& files, Recognizer& recognizer,
                  std::function<qint64()> clock = nullptr);

  Reply handle(const QByteArray& requestBody);

 private:
  using Writer = QXmlStreamWriter;
  // The image a request carries and what the recognizer read on it, made before the lock.
  struct Reading {
    std::optional<QByteArray> image;
    bool usable = false;
    QMap<int, QString> fields;
  };
  Reading read(const XmlElement& request, bool recognize);
  Reply dispatch(const XmlElement& request, const QString& command, const QString& aid, const Reading& reading);
  int checkAccount(const QString& aid, Writer& out);
  int upload(const XmlElement& request, const QString& aid, const Reading& reading, Writer& out);
  int getFileList(const XmlElement& request, const QString& aid, Writer& out);
  int getFileData(const XmlElement& request, const QString& aid, Writer& out);
  int deleteFiles(const XmlElement& request, const QString& aid, Writer& out);
  int reupload(const XmlElement& request, const QString& aid, const Reading& reading);
  // The file's result for this account: 0, or 122 when it does not exist for it.
  int ownedFile(const QString& fileID, const QString& aid) const;

  Accounts& accounts_;
  FileStore& files_;
  Recognizer& recognizer_;
  std::function<qint64()> clock_;
  std::mutex mutex_;  // guards the store and failure_
  QString failure_;   // an internal failure of the request being answered
};
