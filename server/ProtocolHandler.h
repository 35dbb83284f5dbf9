#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <mutex>
#include <optional>

class Accounts;
class FileStore;
class Recognizer;
struct XmlElement;
class QXmlStreamWriter;

// Answers the service's request documents: the six methods with their result codes. Requests may
// be handled on several threads at once, and the store is changed and read under one lock. Cards
// are read off the request threads, in a pool of one thread per core: an upload is answered at
// once, and its file moves on to committed when its reading is stored. Files still waiting for
// their reading when the service stopped are read again when it starts.
class ProtocolHandler {
 public:
  struct Reply {
    QByteArray contentType;
    QByteArray body;
  };

  ProtocolHandler(Accounts& accounts, FileStore& files, Recognizer& recognizer,
                  std::function<qint64()> clock = nullptr);

  ~ProtocolHandler();

  // The body is taken (an image's request is cut up in place rather than copied).
  Reply handle(QByteArray requestBody);
  // Waits until every card handed to the reader has been read and stored (for tests).
  void waitForReadings();

 private:
  using Writer = QXmlStreamWriter;
  // The image a request carries, decoded before the lock.
  struct Reading {
    std::optional<QByteArray> image;
    bool usable = false;
  };
  // The image of an Upload or ReUpload: taken out of the raw body where it stands as plain
  // base64 text (the body then holds an empty element in its place), else from the parsed
  // request. Either way it is decoded from the bytes once, never held as text.
  static Reading takeImage(QByteArray& body);
  static Reading read(const XmlElement& request, Reading taken);
  // Hands the file's image to the reader pool; called under the lock.
  void startReading(const QString& fileID, qint64 acceptedTime);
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
  std::mutex mutex_;     // guards the store and failure_
  QString failure_;      // an internal failure of the request being answered
  QThreadPool readers_;  // last: it finishes its readings before the rest goes
};
