#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>

struct UConverter;

// A character encoding of export files: looked up by its IANA name, converting text to bytes with
// every character it cannot hold written as a near one it holds or as "?", and counted. The Japanese sets, UTF-8 and
// UTF-16 go through ICU; Mac Japanese, which ICU lacks, through the project's own table. Copies share one converter:
// use an encoding on one thread at a time.
class TextEncoding {
 public:
  // The encoding of a charset name (case-insensitive, IANA names and their common aliases such as
  // "CP932" or "x-Mac-Japanese"); none for a name that is not recognised.
  static std::optional<TextEncoding> named(const QString& name);
  static TextEncoding utf8();
  // The 8-bit encoding of the user's locale (LANG, LC_ALL, LC_CTYPE).
  static TextEncoding system();

  // Whether each printable ASCII character, tab, line feed, carriage return and NUL is written as its
  // own byte, so that text converted in pieces joins as the whole would (not so in UTF-16 or Mac
  // Japanese).
  bool writesAsciiAsItself() const { return asciiAsItself_; }
  // How many bytes the encoding writes for each plain ASCII character when it writes each as bytes
  // of its own, the same wherever it stands (1 where it writes ASCII as itself, 2 in UTF-16), so that
  // markup is put between converted texts without the converter; 0 when it does not.
  int asciiWidth() const { return asciiWidth_; }
  // Plain ASCII (of a nonzero asciiWidth) written as the encoding writes it, asciiWidth() bytes for
  // each character, at `out`; gives the end.
  char* writeAscii(QByteArrayView ascii, char* out) const;
  // Where the first NUL is written in bytes converted in this encoding (of a nonzero asciiWidth),
  // looked for at the start of each character's bytes: texts converted together, each ended by NUL,
  // are told apart by it. -1 when there is none.
  qsizetype indexOfNul(QByteArrayView bytes) const;
  // The registry's preferred name ("Shift_JIS", "UTF-8", "windows-31j", "x-mac-japanese").
  QString ianaName() const { return ianaName_; }
  // A number that stays the same for the encoding from run to run (the IANA MIBenum where there
  // is one), shown in error messages.
  quint32 identifier() const;

  struct Encoded {
    QByteArray bytes;
    // Characters written as something else: as a near character the encoding holds (鷗 as 鴎 in
    // Shift_JIS), or as "?" when it holds none.
    int replaced = 0;
  };
  // What becomes of a character the encoding cannot hold: "?" (counted), or an XML character
  // reference such as "&#x20BB7;" (for text that is XML content; nothing is lost, nothing counted).
  enum class Unmappable { Question, XmlReference };
  // The text in this encoding; none when the converter cannot run at all.
  std::optional<Encoded> encode(const QString& text, Unmappable unmappable = Unmappable::Question) const;
  // The text in this encoding appended to `out`, for a file built in one buffer; gives the count of
  // characters replaced, none (and `out` as it was) when the converter cannot run at all.
  std::optional<int> appendEncoded(QStringView text, QByteArray& out,
                                   Unmappable unmappable = Unmappable::Question) const;
  // Bytes in this encoding as text (for reading back what was written); none when they are not
  // valid in it.
  std::optional<QString> decode(const QByteArray& bytes) const;

 private:
  TextEncoding(QString converterName, QString ianaName);

  QString converterName_;  // ICU's name; empty for Mac Japanese
  QString ianaName_;
  std::shared_ptr<UConverter> converter_;
  // The characters the encoding writes as themselves (see TextEncoding.cpp); none for an encoding
  // of all of Unicode.
  struct Exact;
  std::shared_ptr<const Exact> exact_;
  static std::shared_ptr<const Exact> exactCharacters(UConverter* converter);
  // How many characters of the text the encoding does not write as themselves.
  int inexactCharacters(QStringView text) const;
  void findAsciiForms(const QString& ascii, const QByteArray& whole);
  bool asciiAsItself_ = false;  // the encoding writes plain ASCII as its own bytes
  int asciiWidth_ = 0;
  std::array<std::array<char, 4>, 128> asciiForms_{};  // each plain ASCII character's bytes
  int utf16Place_ = -1;                                // in UTF-16, where in its two bytes each ASCII character stands
  bool utf16BigEndian_ = false;  // the encoding writes each UTF-16 unit as its two bytes, high first
  bool utf8_ = false;            // the encoding is UTF-8
};

// The ICU transliterations the CSV export writes beside each reading.
namespace Transliteration {
// Katakana letters turned into their hiragana ("カ" → "か"); other characters stay.
QString katakanaToHiragana(QStringView text);
// Full-width Latin letters, digits and punctuation to ASCII, full-width katakana to half-width
// ("ガ" → U+FF76 U+FF9E); hiragana and kanji stay.
QString fullwidthToHalfwidth(QStringView text);
}  // namespace Transliteration
