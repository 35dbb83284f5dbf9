#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVariant>
#include <functional>
#include <string_view>

// XML property lists (version 1.0), the file format of the settings and the record store, which
// other tools (Python's plistlib among them) read and write too.
//
// Types: booleans, integers (64-bit, unsigned when larger), reals, strings, dates (stored to the
// second, in UTC, as the format defines them), data, arrays and dictionaries.
namespace PropertyList {

struct ReadResult {
  QVariant value;
  QString error;  // empty when the document was read
  bool ok() const { return error.isEmpty(); }
};

struct WriteResult {
  QByteArray document;
  QString error;  // empty when every value could be written
  bool ok() const { return error.isEmpty(); }
};

// Parses a document. Never loads external DTDs or entities and never touches the network.
ReadResult read(const QByteArray& document);

// Takes a document's values as they are read, in document order: a container's begin, its
// contents (in a dictionary, each key before its value), then its end. Text arrives as UTF-8,
// with entities resolved, valid only during the call. A document found malformed further on
// has still given the builder what came before.
class Builder {
 public:
  virtual ~Builder() = default;
  virtual void beginDict() = 0;
  virtual void key(std::string_view utf8) = 0;
  virtual void endDict() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  virtual void string(std::string_view utf8) = 0;
  // A boolean, integer, real, date or data value.
  virtual void scalar(const QVariant& value) = 0;
};

// Told now and then, as a document is read, that the bytes before this offset are not needed
// for a while: a caller reading a mapped file lets their pages go, and they are read back from
// the file if the reader looks at them again.
using Progress = std::function<void(qsizetype offset)>;

// Parses a document into a builder, so that a caller with a form of its own for the values
// (the record store) never makes variants of them. Gives the reason the document was not read,
// else an empty string.
QString read(const QByteArray& document, Builder& builder, const Progress& progress = {});

// Writes a document. Fails, naming the place, on a value that the format cannot hold (an
// invalid variant, an unsupported type, a string with control characters other than tab, line
// feed and carriage return).
WriteResult write(const QVariant& value);

// The value with every character that the format cannot hold (control characters other than tab,
// line feed and carriage return) replaced by U+FFFD, in strings and dictionary keys at any depth;
// the number of characters replaced is added to *replaced. A value without such characters comes
// back as it was (sharing its data).
QVariant withHoldableText(const QVariant& value, int* replaced);

// Writes a document to a device in pieces, so a large one is never held whole in memory. Gives
// the reason when a value could not be written or the device refused the bytes, else an empty
// string. On failure part of the document may have reached the device; write to a QSaveFile and
// commit only on success.
QString write(const QVariant& value, QIODevice& device);

// The same for an array of count elements, each asked for only when it is written, so that the
// elements are never all held as variants at once. The document is the one write() gives for the
// whole list.
QString writeArray(qsizetype count, const std::function<QVariant(qsizetype)>& element, QIODevice& device);

}  // namespace PropertyList
