#include "records/RecordsFile.h"

#include <string>
#include <unordered_map>

#include "base/PropertyList.h"
#include "records/CompactValues.h"

namespace RecordsFile {
namespace {

// Builds each record of the file as it is read, without a variant for any value. A file that is
// no list of records is read to its end all the same, so that a malformed document is reported
// as such first.
class RecordsBuilder final : public PropertyList::Builder {
 public:
  RecordList take() { return std::move(records_); }
  // Why the file holds no list of records; empty when it does.
  QString problem() const { return problem_; }

  void beginDict() override {
    if (!takes(true)) return;
    ++depth_;
    values_.beginDict();
  }
  void key(std::string_view utf8) override {
    if (!problem_.isEmpty()) return;
    const auto [number, replaced] = keyNumber(utf8);
    values_.key(number);
    values_.addReplaced(replaced);
  }
  void endDict() override {
    if (!problem_.isEmpty()) return;
    values_.endDict();
    if (--depth_ == 1) finishRecord();
  }
  void beginArray() override {
    if (problem_.isEmpty() && depth_ == 0) {
      ++depth_;
      return;
    }
    if (!takes(false)) return;
    ++depth_;
    values_.beginArray();
  }
  void endArray() override {
    if (problem_.isEmpty() && --depth_ > 0) values_.endArray();
  }
  void string(std::string_view utf8) override {
    if (takes(false)) values_.utf8String(utf8);
  }
  void scalar(const QVariant& value) override {
    if (takes(false)) values_.variant(value);
  }

 private:
  struct Key {
    quint32 number;
    int replaced;  // characters of the key's text replaced with U+FFFD
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  // Whether the value that begins is taken in: the file is an array, and its elements are
  // records; after the first problem nothing is.
  bool takes(bool dict) {
    if (!problem_.isEmpty()) return false;
    if (depth_ == 0) {
      problem_ = QStringLiteral("the file does not hold a list of records");
    } else if (depth_ == 1) {
      ++elements_;
      if (!dict) problem_ = QStringLiteral("element %1 is not a record").arg(elements_);
    }
    return problem_.isEmpty();
  }
  Key keyNumber(std::string_view utf8) {
    // A records file repeats a few dozen keys thousands of times: each is looked up once.
    if (const auto found = keys_.find(utf8); found != keys_.end()) return found->second;
    CompactValues::Writer cleaner(nullptr);
    const QString text = cleaner.cleanedKey(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    const Key key{CompactValues::Keys::intern(text), cleaner.replaced()};
    keys_.emplace(std::string(utf8), key);
    return key;
  }
  void finishRecord() {
    const int replaced = values_.replaced();
    records_.append(std::make_shared<Record>(Record::fromCompactForm(values_.take(), replaced)));
  }

  CompactValues::Writer values_{nullptr};  // a file's values all have tags of their own
  int depth_ = 0;                          // containers open, the file's array the first
  qsizetype elements_ = 0;
  RecordList records_;
  std::unordered_map<std::string, Key, TextHash, std::equal_to<>> keys_;
  QString problem_;
};

}  // namespace

std::optional<RecordList> parse(const QByteArray& document, QString* problem, const PropertyList::Progress& progress) {
  RecordsBuilder builder;
  QString error = PropertyList::read(document, builder, progress);
  if (error.isEmpty()) error = builder.problem();
  if (!error.isEmpty()) {
    *problem = error;
    return std::nullopt;
  }
  return builder.take();
}

QString write(const RecordList& records, QIODevice& device) {
  return PropertyList::writeArray(
      records.size(), [&records](qsizetype i) { return QVariant(records[i]->values()); }, device);
}

}  // namespace RecordsFile
