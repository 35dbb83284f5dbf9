#include "export/TextEncoding.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uenum.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>

#include <QStringEncoder>
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "export/MacJapanese.h"

namespace {

const char kMacJapanese[] = "x-mac-japanese";

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// The ASCII characters text and markup are made of: the printable ones, tab, line feed and carriage
// return, and NUL. (IBM's code pages, ICU's Shift_JIS among them, swap a few other control codes.)
bool isPlainAscii(char16_t c) {
  return c < 0x7F && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == 0);  // tested first: most are not
}

// Whether the text holds a surrogate, looked for in every character without a branch for each.
bool holdsSurrogate(QStringView text) {
  bool found = false;
  for (const QChar c : text) found |= (c.unicode() & 0xF800) == 0xD800;
  return found;
}

Converter openConverter(const QString& name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.toLatin1().constData(), &status);
  if (U_FAILURE(status)) return {nullptr, &ucnv_close};
  return {converter, &ucnv_close};
}

// The registry's preferred name for a charset name: the converter's preferred MIME (or IANA)
// name, else its own name. ICU's Shift_JIS converter also stands for Microsoft's code page 932,
// which the registry lists on its own as windows-31j: asked for by one of its names, that is
// the name given.
QString ianaNameOf(const QString& name, const char* converterName) {
  static const QStringList microsoftNames = {QStringLiteral("cp932"), QStringLiteral("ms932"),
                                             QStringLiteral("windows-932"), QStringLiteral("windows-31j"),
                                             QStringLiteral("cswindows31j")};
  if (microsoftNames.contains(name.toLower())) return QStringLiteral("windows-31j");
  for (const char* standard : {"MIME", "IANA"}) {
    UErrorCode status = U_ZERO_ERROR;
    if (const char* preferred = ucnv_getStandardName(converterName, standard, &status); preferred && U_SUCCESS(status))
      return QString::fromLatin1(preferred);
  }
  return QString::fromLatin1(converterName);
}

// The converter that writes an encoding: UTF-16 and UTF-32 without a byte-order mark, big-endian
// as unmarked text is read, since export files are written in pieces and a mark before each
// piece would corrupt them.
QString writingConverter(const char* converterName) {
  if (qstricmp(converterName, "UTF-16") == 0) return QStringLiteral("UTF-16BE");
  if (qstricmp(converterName, "UTF-32") == 0) return QStringLiteral("UTF-32BE");
  return QString::fromLatin1(converterName);
}

// Counts what the converter cannot map, then lets ICU write the substitute ("?").
void U_CALLCONV countAndSubstitute(const void* context, UConverterFromUnicodeArgs* arguments, const UChar* codeUnits,
                                   int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                                   UErrorCode* status) {
  if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
    ++*static_cast<int*>(const_cast<void*>(context));
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, arguments, codeUnits, length, codePoint, reason, status);
}

const UChar* utf16(QStringView text) { return reinterpret_cast<const UChar*>(text.utf16()); }

// One transliterator of each kind per thread: creating one costs far more than using it.
QString transliterate(QStringView text, const char* id) {
  thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> made;
  std::unique_ptr<icu::Transliterator>& transliterator = made[id];
  if (!transliterator) {
    UErrorCode status = U_ZERO_ERROR;
    transliterator.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transliterator.reset();
    if (!transliterator) return text.toString();
  }
  icu::UnicodeString buffer(utf16(text), int32_t(text.size()));
  transliterator->transliterate(buffer);
  return QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
}

// A transliteration that works on each character alone, whatever stands beside it: each
// character's result is asked of ICU once and kept, since a transliterator costs microseconds per
// call. Characters below the bound are left as they are by both transliterations used here.
class CharacterwiseTransliteration {
 public:
  CharacterwiseTransliteration(const char* id, char16_t bound) : id_(id), bound_(bound) {}

  // Written into room made at once, as appending character by character costs more than the rest.
  QString apply(QStringView text) {
    QString result(text.size() * 2, Qt::Uninitialized);  // room for each character to become two
    QChar* out = result.data();
    qsizetype length = 0;
    for (const QChar character : text) {
      if (character.unicode() < bound_) {
        out[length++] = character;
        continue;
      }
      const QString& found = known(character.unicode());
      if (length + found.size() > result.size()) {
        result.resize(2 * (length + found.size()));
        out = result.data();
      }
      std::copy(found.cbegin(), found.cend(), out + length);
      length += found.size();
    }
    result.truncate(length);
    return result;
  }

 private:
  // The character's result, asked of ICU the first time.
  const QString& known(char16_t character) {
    std::unique_ptr<Page>& page = pages_[character >> 8];
    if (!page) page = std::make_unique<Page>();
    std::optional<QString>& result = (*page)[character & 0xFF];
    if (!result) result = transliterate(QString(QChar(character)), id_);
    return *result;
  }

  const char* id_;
  char16_t bound_;
  // The results known, in pages of 256 characters made as they are first needed: found by two
  // indexes, quicker than by hashing for the many characters of a card.
  using Page = std::array<std::optional<QString>, 256>;
  std::array<std::unique_ptr<Page>, 256> pages_;
};

// Whether a text holds a character the given test picks.
template <typename Test>
bool holds(QStringView text, Test test) {
  return std::any_of(text.cbegin(), text.cend(), [&test](QChar character) { return test(character.unicode()); });
}

}  // namespace

// The characters that survive a round trip through the converter (not written as a near character,
// not replaced): those of the Basic Multilingual Plane a bit each, for speed, and the whole set for
// the others.
struct TextEncoding::Exact {
  QList<quint64> bmp = QList<quint64>(0x10000 / 64, 0);
  std::shared_ptr<USet> all;
};

std::shared_ptr<const TextEncoding::Exact> TextEncoding::exactCharacters(UConverter* converter) {
  UErrorCode status = U_ZERO_ERROR;
  switch (ucnv_getType(converter)) {
    case UCNV_UTF8:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF16:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_UTF32:
    case UCNV_UTF7:
    case UCNV_CESU8:
    case UCNV_SCSU:
    case UCNV_BOCU1:
      return nullptr;
    default:
      break;
  }
  auto exact = std::make_shared<TextEncoding::Exact>();
  exact->all = std::shared_ptr<USet>(uset_openEmpty(), &uset_close);
  USet* set = exact->all.get();
  ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_SET, &status);
  if (U_FAILURE(status)) return nullptr;
  // The characters that Unicode has twice for one JIS character (the wave dash as U+301C and as
  // the full-width tilde U+FF5E, ...): tables differ on which of the two comes back, and either is
  // the character the user wrote.
  const std::unique_ptr<USet, decltype(&uset_close)> nearby(uset_openEmpty(), &uset_close);
  ucnv_getUnicodeSet(converter, nearby.get(), UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
  for (const UChar32 twin : {0x301C, 0xFF5E, 0x2016, 0x2225, 0x2212, 0xFF0D, 0x2014, 0x2015, 0x00A2, 0xFFE0, 0x00A3,
                             0xFFE1, 0x00AC, 0xFFE2, 0x00A6, 0xFFE4})
    if (U_SUCCESS(status) && uset_contains(nearby.get(), twin)) uset_add(set, twin);
  for (int32_t item = 0; item < uset_getItemCount(set); ++item) {
    UChar32 first = 0, last = 0;
    status = U_ZERO_ERROR;
    if (uset_getItem(set, item, &first, &last, nullptr, 0, &status) != 0) continue;  // a string, not a range
    for (UChar32 c = first; c <= std::min<UChar32>(last, 0xFFFF); ++c) exact->bmp[c / 64] |= quint64(1) << (c % 64);
  }
  return exact;
}

namespace {

// Counts what the converter cannot map and writes it as an XML character reference.
void U_CALLCONV countAndEscape(const void* context, UConverterFromUnicodeArgs* arguments, const UChar* codeUnits,
                               int32_t length, UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
    ++*static_cast<int*>(const_cast<void*>(context));
  UCNV_FROM_U_CALLBACK_ESCAPE(UCNV_ESCAPE_XML_HEX, arguments, codeUnits, length, codePoint, reason, status);
}

}  // namespace

int TextEncoding::inexactCharacters(QStringView text) const {
  if (!exact_) return 0;
  const QList<quint64>& bmp = exact_->bmp;
  int count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x80) continue;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      count += !uset_contains(exact_->all.get(), QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
      ++i;
    } else if (!(bmp[c / 64] & (quint64(1) << (c % 64)))) {
      ++count;
    }
  }
  return count;
}

TextEncoding::TextEncoding(QString converterName, QString ianaName)
    : converterName_(std::move(converterName)), ianaName_(std::move(ianaName)) {
  if (converterName_.isEmpty()) return;
  Converter converter = openConverter(converterName_);
  if (!converter) return;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstString(converter.get(), u"?", 1, &status);
  // A character with a near equivalent in the encoding (the wave dash in Shift_JIS) is written as
  // that rather than replaced.
  ucnv_setFallback(converter.get(), true);
  exact_ = exactCharacters(converter.get());
  converter_ = std::shared_ptr<UConverter>(converter.release(), &ucnv_close);
  QString ascii;
  for (char16_t c = 0; c < 0x80; ++c)
    if (isPlainAscii(c)) ascii += QChar(c);
  const std::optional<Encoded> encoded = encode(ascii);
  asciiAsItself_ = encoded && encoded->bytes == ascii.toLatin1();
  utf16BigEndian_ = ucnv_getType(converter_.get()) == UCNV_UTF16_BigEndian;
  utf8_ = ucnv_getType(converter_.get()) == UCNV_UTF8;
  findAsciiForms(ascii, encoded ? encoded->bytes : QByteArray());
}

void TextEncoding::findAsciiForms(const QString& ascii, const QByteArray& whole) {
  // Each character's form, all of one width, that together make the whole text's bytes.
  QByteArray joined;
  for (const QChar c : ascii) {
    const std::optional<Encoded> alone = encode(QString(c));
    const qsizetype width = alone ? alone->bytes.size() : 0;
    if (width < 1 || width > qsizetype(sizeof asciiForms_[0]) || (asciiWidth_ != 0 && width != asciiWidth_)) {
      asciiWidth_ = 0;
      return;
    }
    asciiWidth_ = int(width);
    std::copy(alone->bytes.cbegin(), alone->bytes.cend(), asciiForms_[c.unicode()].begin());
    joined += alone->bytes;
  }
  if (joined != whole) asciiWidth_ = 0;
  // UTF-16: each character's byte after a zero byte (big-endian) or before it.
  for (int place = 0; place < 2 && asciiWidth_ == 2; ++place) {
    const bool widened = std::all_of(ascii.cbegin(), ascii.cend(), [&](QChar c) {
      const std::array<char, 4>& form = asciiForms_[c.unicode()];
      return form[place] == char(c.unicode()) && form[1 - place] == 0;
    });
    if (widened) utf16Place_ = place;
  }
}

namespace {

// ASCII as UTF-16 (each byte with a zero byte before or after it), four characters at a time spread
// over a 64-bit word: the pieces of markup are many and long enough for a loop of single bytes to
// cost more than the rest of writing them.
char* writeUtf16(QByteArrayView ascii, int place, char* out) {
  const char* const in = ascii.data();
  qsizetype i = 0;
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
    for (; i + 4 <= ascii.size(); i += 4) {
      quint32 four;
      std::memcpy(&four, in + i, 4);
      quint64 spread = four;
      spread = (spread | (spread << 16)) & 0x0000FFFF0000FFFFull;
      spread = (spread | (spread << 8)) & 0x00FF00FF00FF00FFull;
      spread <<= 8 * place;
      std::memcpy(out + 2 * i, &spread, 8);
    }
  }
  for (; i < ascii.size(); ++i) {
    out[2 * i + place] = in[i];
    out[2 * i + 1 - place] = 0;
  }
  return out + 2 * ascii.size();
}

// Each character as its form of a width known here, so that each is copied in one move.
template <int width>
char* writeForms(QByteArrayView ascii, const std::array<std::array<char, 4>, 128>& forms, char* out) {
  const char* const in = ascii.data();
  for (qsizetype i = 0; i < ascii.size(); ++i) std::memcpy(out + i * width, forms[uchar(in[i]) & 0x7F].data(), width);
  return out + ascii.size() * width;
}

// Where the form first stands in the bytes at the start of a character of a width known here, so
// that each place is compared in one move; -1 when it does not.
template <int width>
qsizetype indexOfForm(QByteArrayView bytes, const char* form) {
  for (qsizetype at = 0; at + width <= bytes.size(); at += width)
    if (std::memcmp(bytes.data() + at, form, width) == 0) return at;
  return -1;
}

}  // namespace

qsizetype TextEncoding::indexOfNul(QByteArrayView bytes) const {
  const char* nul = asciiForms_[0].data();
  switch (asciiWidth_) {
    case 1:
      return bytes.indexOf(*nul);
    case 2:
      return indexOfForm<2>(bytes, nul);
    case 3:
      return indexOfForm<3>(bytes, nul);
    default:
      return indexOfForm<4>(bytes, nul);
  }
}

char* TextEncoding::writeAscii(QByteArrayView ascii, char* out) const {
  switch (asciiAsItself_ ? 0 : asciiWidth_) {
    case 0:
      return std::copy(ascii.cbegin(), ascii.cend(), out);
    case 1:
      return writeForms<1>(ascii, asciiForms_, out);
    case 2:
      return utf16Place_ >= 0 ? writeUtf16(ascii, utf16Place_, out) : writeForms<2>(ascii, asciiForms_, out);
    case 3:
      return writeForms<3>(ascii, asciiForms_, out);
    default:
      return writeForms<4>(ascii, asciiForms_, out);
  }
}

std::optional<TextEncoding> TextEncoding::named(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.compare(QLatin1String(kMacJapanese), Qt::CaseInsensitive) == 0 ||
      trimmed.compare(QLatin1String("MacJapanese"), Qt::CaseInsensitive) == 0)
    return TextEncoding(QString(), QLatin1String(kMacJapanese));
  if (trimmed.isEmpty()) return std::nullopt;
  const Converter converter = openConverter(trimmed);
  if (!converter) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const char* converterName = ucnv_getName(converter.get(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return TextEncoding(writingConverter(converterName), ianaNameOf(trimmed, converterName));
}

TextEncoding TextEncoding::utf8() { return TextEncoding(QStringLiteral("UTF-8"), QStringLiteral("UTF-8")); }

TextEncoding TextEncoding::system() {
  // ICU takes its default from the locale's character set.
  return named(QString::fromLatin1(ucnv_getDefaultName())).value_or(utf8());
}

quint32 TextEncoding::identifier() const {
  static const QHash<QString, quint32> mibs = {
      {QStringLiteral("us-ascii"), 3},      {QStringLiteral("iso-8859-1"), 4},   {QStringLiteral("shift_jis"), 17},
      {QStringLiteral("euc-jp"), 18},       {QStringLiteral("iso-2022-jp"), 39}, {QStringLiteral("utf-8"), 106},
      {QStringLiteral("utf-16be"), 1013},   {QStringLiteral("utf-16le"), 1014},  {QStringLiteral("utf-16"), 1015},
      {QStringLiteral("windows-31j"), 2024}};
  const QString key = ianaName_.toLower();
  if (const auto mib = mibs.constFind(key); mib != mibs.cend()) return *mib;
  // Names without a MIBenum get a hash of the name (FNV-1a), the same in every run.
  quint32 hash = 2166136261u;
  for (const char byte : key.toLatin1()) hash = (hash ^ uchar(byte)) * 16777619u;
  return hash;
}

std::optional<TextEncoding::Encoded> TextEncoding::encode(const QString& text, Unmappable unmappable) const {
  Encoded encoded;
  const std::optional<int> replaced = appendEncoded(text, encoded.bytes, unmappable);
  if (!replaced) return std::nullopt;
  encoded.replaced = *replaced;
  return encoded;
}

std::optional<int> TextEncoding::appendEncoded(QStringView text, QByteArray& out, Unmappable unmappable) const {
  const bool references = unmappable == Unmappable::XmlReference;
  if (converterName_.isEmpty()) {
    int replaced = 0;
    out += MacJapanese::table().encode(text.toString(), references, &replaced);
    return replaced;
  }
  UConverter* converter = converter_.get();
  if (!converter) return std::nullopt;
  // In UTF-16 as it is written (big-endian, no mark) each unit is its two bytes, and in UTF-8 each
  // character has a single form: Qt puts them here many times quicker than the converter does. A
  // text with a surrogate goes to the converter, which knows what to write for one without its pair.
  if ((utf16BigEndian_ || utf8_) && !holdsSurrogate(text)) {
    const qsizetype start = out.size();
    if (utf8_) {
      QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
      out.resize(start + encoder.requiredSpace(text.size()));
      out.truncate(encoder.appendToBuffer(out.data() + start, text) - out.constData());
    } else {
      out.resize(start + 2 * text.size());
      qToBigEndian<quint16>(text.utf16(), text.size(), out.data() + start);
    }
    return 0;
  }
  // A reference takes up to ten bytes for one character.
  const int perCharacter =
      references ? std::max<int>(ucnv_getMaxCharSize(converter), 10) : ucnv_getMaxCharSize(converter);
  const qsizetype start = out.size();
  out.resize(start + UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), perCharacter));
  char* const begin = out.data() + start;
  char* at = begin;
  char* const end = out.data() + out.size();
  const UChar* const characters = reinterpret_cast<const UChar*>(text.utf16());
  UErrorCode status = U_ZERO_ERROR;
  // What the converter calls back for: characters it has no near one for either; and those not
  // written as themselves, near characters among them.
  int unmapped = 0, inexact = 0;
  bool called = false;
  // The text from `from` to `to` through the converter, which starts afresh each time.
  const auto convert = [&](qsizetype from, qsizetype to) {
    if (from == to || U_FAILURE(status)) return;
    if (!called)
      ucnv_setFromUCallBack(converter, references ? countAndEscape : countAndSubstitute, &unmapped, nullptr, nullptr,
                            &status);
    called = true;
    at += ucnv_fromUChars(converter, at, int32_t(end - at), characters + from, int32_t(to - from), &status);
    inexact += inexactCharacters(text.sliced(from, to - from));
  };
  // In an encoding that writes ASCII as itself, a long enough run of it (markup, a line of
  // numbers) is copied: a call of the converter costs as much as a few dozen characters. The text
  // between goes through the converter piece by piece, each ending where such a run begins, the
  // encoding back in its first state there, so that the bytes are those of the text converted
  // whole.
  constexpr qsizetype kCopiedRun = 24;
  qsizetype pending = 0;  // where the text not yet written begins
  for (qsizetype index = 0; asciiAsItself_ && index < text.size();) {
    if (!isPlainAscii(characters[index])) {
      ++index;
      continue;
    }
    qsizetype runEnd = index + 1;
    while (runEnd < text.size() && isPlainAscii(characters[runEnd])) ++runEnd;
    if (runEnd - index >= kCopiedRun || runEnd == text.size()) {
      convert(pending, index);
      at = std::transform(characters + index, characters + runEnd, at, [](UChar c) { return char(c); });
      pending = runEnd;
    }
    index = runEnd;
  }
  convert(pending, text.size());
  if (U_FAILURE(status)) {
    out.truncate(start);
    return std::nullopt;
  }
  out.truncate(start + (at - begin));
  // Near characters are written without a call back: what did not survive as itself, less what
  // became a reference (nothing lost there). A lone surrogate the table cannot see is counted
  // by the call back alone.
  return std::max(inexact - (references ? unmapped : 0), references ? 0 : unmapped);
}

std::optional<QString> TextEncoding::decode(const QByteArray& bytes) const {
  if (converterName_.isEmpty()) return MacJapanese::table().decode(bytes);
  const Converter converter = openConverter(converterName_);
  if (!converter) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  QString text(bytes.size() * 2 + 2, Qt::Uninitialized);
  const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                       bytes.constData(), int32_t(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  text.truncate(length);
  return text;
}

QString Transliteration::katakanaToHiragana(QStringView text) {
  // Half-width katakana and the voicing marks join the letter before them: those texts go to ICU
  // whole. Full-width katakana turn into hiragana one by one.
  thread_local CharacterwiseTransliteration byCharacter("Katakana-Hiragana", 0x3000);
  const bool joins = holds(text, [](char16_t c) {
    return (c >= 0x3099 && c <= 0x309C) || (c >= 0xFF00 && c <= 0xFFEF) || QChar::isSurrogate(c);
  });
  return joins ? transliterate(text, "Katakana-Hiragana") : byCharacter.apply(text);
}

QString Transliteration::fullwidthToHalfwidth(QStringView text) {
  // Each full-width character has its own half-width form (a voiced letter gives two).
  thread_local CharacterwiseTransliteration byCharacter("Fullwidth-Halfwidth", 0x2000);
  return holds(text, [](char16_t c) { return QChar::isSurrogate(c); }) ? transliterate(text, "Fullwidth-Halfwidth")
                                                                       : byCharacter.apply(text);
}
