/*
 * Turns one request body into one reply and runs card readings beside it on a pool. handle() lifts
 * the image out of the raw bytes, parses the rest, authenticates, decodes the image and only then
 * takes mutex_ for dispatch(), which picks a method by command and wraps its result code and XML
 * children in a response. An upload, or a reupload that asks for rework, queues a job through
 * startReading(); the job reads without the lock and takes it again to store the result. Store
 * failures travel through failure_, which replaces the whole XML answer.
 */
#include "ProtocolHandler.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QThread>
#include <QXmlStreamWriter>

#include "Accounts.h"
#include "FileStore.h"
#include "Recognizer.h"
#include "XmlElement.h"
#include "imagefile/ImageFile.h"
#include "protocol/PelluxProtocolConstants.h"

namespace {

// A parameter the request lacks or that does not read as it should.
constexpr int kInvalidParameter = 131;

// Reading threads give way to the threads that answer requests (a nice value for the thread, once):
// answers are not held up by a busy reader.
constexpr int kReaderNiceness = 10;
// The thread_local initializer runs on a thread's first call, so later readings on that thread
// make no system call. Linux accepts a thread id with PRIO_PROCESS; the process id would lower the
// main thread instead. If the call fails, the reading simply goes on at normal priority.
void giveWay() {
  thread_local const bool lowered = setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kReaderNiceness) == 0;
  Q_UNUSED(lowered);
}

QString name(const char* text) { return QLatin1String(text); }

// Gives nothing for an illegal character as well as for empty input, so callers need only one test
// for a missing image. White space is trimmed at both ends before the strict decoding. For
// example, QUJD with a line break after it gives the three bytes ABC.
std::optional<QByteArray> decodeBase64(const QByteArray& text) {
  auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return decoded.decoded;
}

// The values getFileList() accepts as a filter: five statuses, and one name that selects files of
// every status. An empty filter is not in the list because it is handled apart, as if none had
// been sent.
const QStringList kFilters{
    name(kPelluxProtocolParameter_Status_accepted),  name(kPelluxProtocolParameter_Status_ocring),
    name(kPelluxProtocolParameter_Status_committed), name(kPelluxProtocolParameter_Status_rejected),
    name(kPelluxProtocolParameter_Status_removed),   name(kPelluxProtocolParameter_StatusFilter_all_with_removed)};

// The response document; the method's elements follow only a success.
ProtocolHandler::Reply answer(int result, const QByteArray& content) {
  // The content goes in as it is, so it must already be escaped XML, as the stream writer makes
  // it. Children written before a method failed are dropped here: result 131 gives a response
  // element with nothing inside.
  const QByteArray body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response result=\"" + QByteArray::number(result) + "\">" +
      (result == kPelluxProtocolParameter_Response_result_SUCCESS ? content : QByteArray()) + "</response>\n";
  return {"text/xml; charset=utf-8", body};
}

}  // namespace

// The pending files are queued under the lock because the first jobs may finish while the loop is
// still fetching images from the store; they wait at mutex_ until the loop is done.
ProtocolHandler::ProtocolHandler(Accounts& accounts, FileStore& files, Recognizer& recognizer,
                                 std::function<qint64()> clock)
    : accounts_(accounts), files_(files), recognizer_(recognizer), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
  readers_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
  const std::scoped_lock lock(mutex_);
  for (const auto& [fileID, acceptedTime] : files_.pending()) startReading(fileID, acceptedTime);
}

// The queued jobs use this object, its store and its mutex, so they must all have ended before any
// member goes.
ProtocolHandler::~ProtocolHandler() { waitForReadings(); }

// Must not be called with mutex_ held: each job needs it to store its reading, so the wait would
// never end.
void ProtocolHandler::waitForReadings() { readers_.waitForDone(); }

// The image is fetched in the capture, on the calling thread and so under the caller's lock; the
// job itself touches the store only after locking. The accepted time must be the one the store was
// given for this image, as it is handed back with the reading.
void ProtocolHandler::startReading(const QString& fileID, qint64 acceptedTime) {
  readers_.start([this, fileID, acceptedTime, image = files_.image(fileID)] {
    giveWay();
    // The slow part runs without the lock, so requests are answered meanwhile.
    const Recognition recognition = recognizer_.read(image);
    const std::scoped_lock lock(mutex_);
    // The upload was answered long before, so a failure here can only be logged.
    if (const std::optional<QString> failure =
            files_.recognized(fileID, acceptedTime, recognition.fields, recognition.rotation, clock_()))
      qWarning("Cannot store the reading of %s: %s", qPrintable(fileID), qPrintable(*failure));
  });
}

// The order matters: the image leaves the body before parsing, so the parser does not turn it into
// text, and the account is checked before any pixels are decoded. A body that does not parse, or
// whose root has another name, gets 131 before its account is looked at.
ProtocolHandler::Reply ProtocolHandler::handle(QByteArray requestBody) {
  Reading taken = takeImage(requestBody);
  QString parseError;
  const std::optional<XmlElement> request = XmlElement::parse(requestBody, &parseError);
  if (!request || request->name != name(kPelluxProtocolParameter_request)) return answer(kInvalidParameter, {});
  const QString command = request->attributes.value(name(kPelluxProtocolParameter_command));
  // A missing address or password is tried as an empty string, so it ends in the same result as a
  // wrong one.
  const std::optional<QString> aid =
      accounts_.authenticate(request->childText(name(kPelluxProtocolParameter_mailaddress)).value_or(QString()),
                             request->childText(name(kPelluxProtocolParameter_password)).value_or(QString()));
  if (!aid) return answer(kPelluxProtocolParameter_Response_result_NO_SUCH_ACCOUNT, {});
  const bool carriesImage =
      command == name(kPelluxProtocol_Function_Upload) || command == name(kPelluxProtocol_Function_ReUpload);
  // Decoding the picture comes before the lock because it can take long and needs nothing from the
  // store. For other commands an image already taken from the body is dropped.
  const Reading reading = carriesImage ? read(*request, std::move(taken)) : Reading();
  const std::scoped_lock lock(mutex_);
  return dispatch(*request, command, *aid, reading);
}

// Looks for the bare tags byte by byte, so an element written with attributes is not found here
// and is left to read(). With the text QUJD, the image becomes the three bytes ABC and the body
// gets four bytes shorter.
ProtocolHandler::Reading ProtocolHandler::takeImage(QByteArray& body) {
  static const QByteArray open = '<' + QByteArray(kPelluxProtocolParameter_binaryData) + '>';
  static const QByteArray close = "</" + QByteArray(kPelluxProtocolParameter_binaryData) + '>';
  const qsizetype start = body.indexOf(open);
  if (start < 0) return {};
  const qsizetype first = start + open.size();
  const qsizetype end = body.indexOf(close, first);
  if (end < 0) return {};
  // A view into the body, not a copy: it holds only while the body is unchanged, so decoding must
  // come before the removal below.
  const QByteArray text = QByteArray::fromRawData(body.constData() + first, end - first);
  // Anything but base64 and white space (markup, a reference) is left to the XML reader.
  if (std::any_of(text.cbegin(), text.cend(), [](char c) { return c == '<' || c == '&'; })) return {};
  Reading taken;
  // Text that does not decode is removed all the same; read() then finds an empty element and the
  // image stays missing.
  taken.image = decodeBase64(text);
  body.remove(first, end - first);
  return taken;
}

// An image that decodes from base64 but is no picture within the pixel limit keeps its bytes with
// usable false. It is still stored, but no reading is started for it.
ProtocolHandler::Reading ProtocolHandler::read(const XmlElement& request, Reading taken) {
  Reading reading = std::move(taken);
  if (!reading.image)
    reading.image =
        decodeBase64(request.childText(name(kPelluxProtocolParameter_binaryData)).value_or(QString()).toLatin1());
  reading.usable = reading.image && !ImageFile::decode(*reading.image, 256, kLargestImagePixels).image.isNull();
  return reading;
}

// Must run under mutex_, since the methods below use the store and failure_ without locking. They
// also call clock_, so a clock passed in is called only with the lock held.
ProtocolHandler::Reply ProtocolHandler::dispatch(const XmlElement& request, const QString& command, const QString& aid,
                                                 const Reading& reading) {
  // The member is shared by all requests; a text left from the last one would turn this answer
  // into an error.
  failure_.clear();
  QByteArray content;
  QXmlStreamWriter children(&content);
  // Stays in place when no command below matches.
  int result = kPelluxProtocolParameter_Response_result_UNSUPPORTED_COMMAND;
  if (command == name(kPelluxProtocol_Function_CheckAccount))
    result = checkAccount(aid, children);
  else if (command == name(kPelluxProtocol_Function_Upload))
    result = upload(request, aid, reading, children);
  else if (command == name(kPelluxProtocol_Function_GetFileList))
    result = getFileList(request, aid, children);
  else if (command == name(kPelluxProtocol_Function_GetFileData))
    result = getFileData(request, aid, children);
  else if (command == name(kPelluxProtocol_Function_Delete))
    result = deleteFiles(request, aid, children);
  else if (command == name(kPelluxProtocol_Function_ReUpload))
    result = reupload(request, aid, reading);
  // A failure text wins over whatever result and children the method gave, and goes out as the
  // error content type instead of a response document.
  if (!failure_.isEmpty()) return {kPelluxProtocol_ErrorContentType + QByteArray("; charset=utf-8"), failure_.toUtf8()};
  return answer(result, content);
}

int ProtocolHandler::checkAccount(const QString& aid, Writer& out) {
  out.writeTextElement(name(kPelluxProtocolParameter_aid), aid);
  return kPelluxProtocolParameter_Response_result_SUCCESS;
}

// Checks run from the request to the store: a bad ID or missing image gives 131 before the ID is
// looked up. The lookup names no account, so an ID taken by another account is refused too.
int ProtocolHandler::upload(const XmlElement& request, const QString& aid, const Reading& reading, Writer& out) {
  const QString fileID = request.childText(name(kPelluxProtocolParameter_fileID)).value_or(QString()).toUpper();
  if (!FileStore::isFileID(fileID) || !reading.image) return kInvalidParameter;
  if (files_.exists(fileID)) return kPelluxProtocolParameter_Response_result_FILE_ID_ALREADY_EXISTS;
  QVariantMap details;
  for (const char* key : {kPelluxProtocolParameter_dataType, kPelluxProtocolParameter_priority,
                          kPelluxProtocolParameter_selector, kPelluxProtocolParameter_creator})
    if (const std::optional<QString> value = request.childText(name(key))) details.insert(name(key), *value);
  // One time serves both the store and the reading, so that the two agree on the accepted time.
  const qint64 now = clock_();
  if (const std::optional<QString> failure = files_.add(fileID, aid, *reading.image, reading.usable, details, now)) {
    failure_ = *failure;
    // This value is not sent, because dispatch() answers with failure_ instead.
    return 0;
  }
  if (reading.usable) startReading(fileID, now);
  out.writeTextElement(name(kPelluxProtocolParameter_fileID), fileID);
  return kPelluxProtocolParameter_Response_result_SUCCESS;
}

// Lists the files changed after a given time and returns the time to ask with next. With 100 given
// and files changed at 100, 150 and 120, the last two are listed and the next value is 150.
int ProtocolHandler::getFileList(const XmlElement& request, const QString& aid, Writer& out) {
  const std::optional<QString> filter = request.childText(name(kPelluxProtocolParameter_statusFilter));
  if (filter && !filter->isEmpty() && !kFilters.contains(*filter)) return kInvalidParameter;
  bool ok = true;
  const QString afterText = request.childText(name(kPelluxProtocolParameter_modifiedAfter)).value_or(QString());
  // A missing or empty time counts as 0; text that is not a whole number clears ok and gives 131.
  const qint64 after = afterText.isEmpty() ? 0 : afterText.toLongLong(&ok);
  if (!ok) return kInvalidParameter;
  const qint64 now = clock_();
  // Starts at the caller's own value, so an empty list hands that back and the next request does
  // not fall behind.
  qint64 next = after;
  out.writeStartElement(name(kPelluxProtocolParameter_fileList));
  for (const QString& fileID : files_.filesOf(aid)) {
    const FileStore::State state = files_.state(fileID, now);
    // Without a filter, removed files are left out; they show only when asked for by status or
    // with the filter for all.
    const bool wanted =
        !filter || filter->isEmpty()
            ? state.status != name(kPelluxProtocolParameter_Status_removed)
            : *filter == name(kPelluxProtocolParameter_StatusFilter_all_with_removed) || state.status == *filter;
    if (!wanted || state.lastModified <= after) continue;
    next = std::max(next, state.lastModified);
    out.writeStartElement(name(kPelluxProtocolParameter_file));
    out.writeTextElement(name(kPelluxProtocolParameter_fileID), fileID);
    out.writeTextElement(name(kPelluxProtocolParameter_status), state.status);
    out.writeTextElement(name(kPelluxProtocolParameter_statusCode), state.statusCode);
    out.writeTextElement(name(kPelluxProtocolParameter_lastModified), QString::number(state.lastModified));
    out.writeEndElement();
  }
  out.writeEndElement();
  out.writeTextElement(name(kPelluxProtocolParameter_nextModifiedAfter), QString::number(next));
  return kPelluxProtocolParameter_Response_result_SUCCESS;
}

// A file of another account gets the same result as one that does not exist. Callers test the
// result as a condition, so success has to stay 0.
int ProtocolHandler::ownedFile(const QString& fileID, const QString& aid) const {
  if (!FileStore::isFileID(fileID) || files_.owner(fileID) != aid)
    return kPelluxProtocolParameter_Response_result_NO_SUCH_FILE;
  return kPelluxProtocolParameter_Response_result_SUCCESS;
}

int ProtocolHandler::getFileData(const XmlElement& request, const QString& aid, Writer& out) {
  const QString fileID = request.childText(name(kPelluxProtocolParameter_fileID)).value_or(QString()).toUpper();
  if (const int result = ownedFile(fileID, aid)) return result;
  const FileStore::State state = files_.state(fileID, clock_());
  out.writeTextElement(name(kPelluxProtocolParameter_status), state.status);
  out.writeTextElement(name(kPelluxProtocolParameter_statusCode), state.statusCode);
  out.writeTextElement(name(kPelluxProtocolParameter_lastModified), QString::number(state.lastModified));
  out.writeStartElement(name(kPelluxProtocolParameter_textAttributeList));
  // Until the file is committed, the list is written but empty, and the committed time further
  // down is left out. The map yields the fields in rising order of type.
  if (state.committedTime > 0) {
    const QMap<int, QString> fields = files_.fields(fileID);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
      out.writeStartElement(name(kPelluxProtocolParameter_textAttribute));
      out.writeTextElement(name(kPelluxProtocolParameter_type), QString::number(it.key()));
      out.writeTextElement(name(kPelluxProtocolParameter_value), it.value());
      out.writeEndElement();
    }
  }
  out.writeEndElement();
  out.writeStartElement(name(kPelluxProtocolParameter_extraProperties));
  out.writeTextElement(name(kPelluxProtocolParameter_acceptedTime), QString::number(state.acceptedTime));
  if (state.committedTime > 0)
    out.writeTextElement(name(kPelluxProtocolParameter_committedTime), QString::number(state.committedTime));
  out.writeTextElement(name(kPelluxProtocolParameter_rotation), QString::number(files_.rotation(fileID)));
  const QString creator = files_.creator(fileID);
  if (!creator.isEmpty()) out.writeTextElement(name(kPelluxProtocolParameter_creator), creator);
  out.writeEndElement();
  // Only the exact text 1 asks for the image; a missing element or any other value leaves it out.
  if (request.childText(name(kPelluxProtocolParameter_withImage)) == QStringLiteral("1"))
    out.writeTextElement(name(kPelluxProtocolParameter_binaryData),
                         QString::fromLatin1(files_.image(fileID).toBase64()));
  return kPelluxProtocolParameter_Response_result_SUCCESS;
}

// Takes either a list of IDs or a single one. With a list, each file gets its own result and the
// request as a whole succeeds; with a single ID, the file's result is the request's result.
int ProtocolHandler::deleteFiles(const XmlElement& request, const QString& aid, Writer& out) {
  const qint64 now = clock_();
  auto remove = [&](const QString& fileID) {
    if (const int result = ownedFile(fileID, aid)) return result;
    // The loop goes on after a failure, so later files are still removed, but the answer as a
    // whole becomes the last failure's text.
    if (const std::optional<QString> failure = files_.remove(fileID, now)) failure_ = *failure;
    return int(kPelluxProtocolParameter_Response_result_SUCCESS);
  };
  if (const XmlElement* list = request.child(name(kPelluxProtocolParameter_fileIDList))) {
    out.writeStartElement(name(kPelluxProtocolParameter_deletingFileList));
    for (const XmlElement* file : list->all(name(kPelluxProtocolParameter_fileID))) {
      out.writeStartElement(name(kPelluxProtocolParameter_deletingFile));
      // The ID goes back as the client wrote it, while the lookup uses upper case, so the client
      // can match it to its own list.
      out.writeTextElement(name(kPelluxProtocolParameter_fileID), file->text);
      out.writeTextElement(name(kPelluxProtocolParameter_result), QString::number(remove(file->text.toUpper())));
      out.writeEndElement();
    }
    out.writeEndElement();
    return kPelluxProtocolParameter_Response_result_SUCCESS;
  }
  return remove(request.childText(name(kPelluxProtocolParameter_fileID)).value_or(QString()).toUpper());
}

// Ownership is checked first, so an unknown file gives 122 even when the image or the attribute
// list is missing too.
int ProtocolHandler::reupload(const XmlElement& request, const QString& aid, const Reading& reading) {
  const QString fileID = request.childText(name(kPelluxProtocolParameter_fileID)).value_or(QString()).toUpper();
  if (const int result = ownedFile(fileID, aid)) return result;
  const XmlElement* attributes = request.child(name(kPelluxProtocolParameter_textAttributeList));
  if (!reading.image || !attributes) return kInvalidParameter;
  // Collects the types of the fields the client marked as wrong, those with the error attribute
  // set to 1. Attributes without the mark are passed over, and the list may stay empty.
  QList<int> wrong;
  for (const XmlElement* attribute : attributes->all(name(kPelluxProtocolParameter_textAttribute)))
    if (attribute->attributes.value(name(kPelluxProtocolParameter_error)) == QStringLiteral("1"))
      wrong << attribute->childText(name(kPelluxProtocolParameter_type)).value_or(QString()).toInt();
  const bool rework = request.childText(name(kPelluxProtocolParameter_Rework)) == QStringLiteral("1");
  const qint64 now = clock_();
  // The store takes the new image first because startReading() fetches the image from there. A new
  // reading starts only if that worked, rework was asked for and the picture is usable; otherwise
  // the image is just stored.
  if (const std::optional<QString> failure =
          files_.reupload(fileID, *reading.image, reading.usable, wrong, rework, now))
    failure_ = *failure;
  else if (rework && reading.usable)
    startReading(fileID, now);
  return kPelluxProtocolParameter_Response_result_SUCCESS;
}
