#include "records/RecordsFile.h"

#include <string>
#include <unordered_map>

#include "base/PropertyList.h"
#include "records/CompactValues.h"

namespace RecordsFile {
namespace {

// Builds each record of the file as it is read, without a variant for any value.
class RecordsBuilder final : public PropertyList::Builder {
 public:
  RecordList take() { return std::move(records_); }

  bool beginDict() override {
    if (!enterValue(true)) return false;
    ++depth_;
    values_.beginDict();
    return true;
  }
  bool key(std::string_view utf8) override {
    const auto [number, replaced] = keyNumber(utf8);
    values_.key(number);
    values_.addReplaced(replaced);
    return true;
  }
  bool endDict() override {
    values_.endDict();
    if (--depth_ == 1) finishRecord();
    return true;
  }
  bool beginArray() override {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    if (!enterValue(false)) return false;
    ++depth_;
    values_.beginArray();
    return true;
  }
  bool endArray() override {
    if (--depth_ > 0) values_.endArray();
    return true;
  }
  bool string(std::string_view utf8) override {
    if (!enterValue(false)) return false;
    values_.utf8String(utf8);
    return true;
  }
  bool scalar(const QVariant& value) override {
    if (!enterValue(false)) return false;
    values_.variant(value);
    return true;
  }
  QString problem() const override { return problem_; }

 private:
  struct Key {
    quint32 number;
    int replaced;  // characters of the key's text replaced with U+FFFD
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  // A value begins: the file is an array, and its elements are records.
  bool enterValue(bool dict) {
    if (depth_ == 0) return refuse(QStringLiteral("the file does not hold a list of records"));
    if (depth_ == 1) {
      ++elements_;
      if (!dict) return refuse(QStringLiteral("element %1 is not a record").arg(elements_));
    }
    return true;
  }
  bool refuse(const QString& problem) {
    problem_ = problem;
    return false;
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
  const QString error = PropertyList::read(document, builder, progress);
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
