#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// The Mac OS Japanese encoding, from Apple's mapping table (bundled as a resource): Shift-JIS with
// Apple's one-byte changes (0x5C is the yen sign, 0x80 the backslash) and about 300 additions,
// 56 of which stand for a sequence of Unicode characters. No installed converter has it.
class MacJapanese {
 public:
  // The table, read once.
  static const MacJapanese& table();

  // The text as bytes; a character the table lacks is written as "?" and counted, or, for XML
  // content, as a character reference.
  QByteArray encode(const QString& text, bool xmlReferences, int* replaced) const;
  // Bytes as text; none when a byte or a pair is not in the table.
  std::optional<QString> decode(const QByteArray& bytes) const;

  // Every entry of the table: its code (one or two bytes) and its Unicode text.
  QList<std::pair<QByteArray, QString>> entries() const;

 private:
  explicit MacJapanese(const QByteArray& mappingTable);

  // One character to its code (0: not in the table), and the sequences to theirs.
  std::vector<quint16> singles_ = std::vector<quint16>(0x10000, 0);
  QHash<QString, quint16> sequences_;
  QHash<quint16, QString> toUnicode_;
  QSet<QChar> sequenceStarts_;
  qsizetype longestSequence_ = 1;
};
