#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>

#include <memory>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "export/ExportFrame.h"
#include "export/MacJapanese.h"
#include "export/TextEncoding.h"
#include "prefs/PreferenceStore.h"

namespace {

TEST(TextEncodingTest, MacJapaneseRoundTripsEveryEntryOfTheTable) {
  const MacJapanese& table = MacJapanese::table();
  const QList<std::pair<QByteArray, QString>> entries = table.entries();
  EXPECT_EQ(entries.size(), 7355);
  int sequences = 0;
  for (const auto& [code, text] : entries) {
    // Starts at zero for each entry, so one replaced character is reported against the entry that
    // caused it.
    int replaced = 0;
    EXPECT_EQ(table.encode(text, false, &replaced), code) << text.toStdString();
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(table.decode(code), text) << code.toHex().toStdString();
    // Counts entries whose text takes more than one UTF-16 unit; a table that kept only single
    // units would fail the total below even if its remaining entries round-tripped.
    sequences += text.size() > 1;
  }
  EXPECT_EQ(sequences, 56);
  // Apple's one-byte changes: the yen sign at 0x5C, the backslash at 0x80; controls as they are.
  const std::optional<TextEncoding> mac = TextEncoding::named(QStringLiteral("X-MAC-JAPANESE"));
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->encode(QStringLiteral("¥\\\r\n"))->bytes, QByteArray("\x5C\x80\r\n"));
}

TEST(TextEncodingTest, NamesAndNumbers) {
  const struct {
    const char* asked;
    const char* iana;
    quint32 identifier;
  } cases[] = {{"Shift_JIS", "Shift_JIS", 17}, {"shift_jis", "Shift_JIS", 17},
               {"CP932", "windows-31j", 2024}, {"windows-31j", "windows-31j", 2024},
               {"euc-jp", "EUC-JP", 18},       {"ISO-2022-JP", "ISO-2022-JP", 39},
               {"utf8", "UTF-8", 106},         {"UTF-16", "UTF-16", 1015},
               {"MS_Kanji", "Shift_JIS", 17},  {"csShiftJIS", "Shift_JIS", 17}};
  // Labels match whatever their case, and an alias reports its canonical name: CP932 comes back as
  // windows-31j, kept apart from Shift_JIS.
  for (const auto& [asked, iana, identifier] : cases) {
    const std::optional<TextEncoding> encoding = TextEncoding::named(QLatin1String(asked));
    ASSERT_TRUE(encoding) << asked;
    EXPECT_EQ(encoding->ianaName(), QLatin1String(iana)) << asked;
    EXPECT_EQ(encoding->identifier(), identifier) << asked;
  }
  EXPECT_EQ(TextEncoding::named(QStringLiteral("x-Mac-Japanese"))->identifier(),
            TextEncoding::named(QStringLiteral("x-mac-japanese"))->identifier());
  // An unknown label and a null string both give no encoding rather than a default; falling back
  // is left to the caller.
  EXPECT_FALSE(TextEncoding::named(QStringLiteral("no-such-charset")));
  EXPECT_FALSE(TextEncoding::named(QString()));
}

TEST(TextEncodingTest, WhatAnEncodingCannotHoldIsReplacedAndCounted) {
  const QString text = QStringLiteral("\U00020BB7a〜\u00D7");
  const struct {
    const char* encoding;
    QByteArray bytes;
    int replaced;
  } cases[] = {{"Shift_JIS", QByteArray("?a\x81\x60\x81\x7E"), 1},
               {"x-Mac-Japanese", QByteArray("?a\x81\x60\x81\x7E"), 1},
               {"EUC-JP", QByteArray("?a\xA1\xC1\xA1\xDF"), 1},
               {"UTF-8", text.toUtf8(), 0}};
  for (const auto& [name, bytes, replaced] : cases) {
    const std::optional<TextEncoding::Encoded> encoded = TextEncoding::named(QLatin1String(name))->encode(text);
    ASSERT_TRUE(encoded) << name;
    EXPECT_EQ(encoded->bytes, bytes) << name;
    EXPECT_EQ(encoded->replaced, replaced) << name;
  }
  // In XML content nothing is lost: a reference stands for the character.
  for (const char* name : {"Shift_JIS", "x-Mac-Japanese"})
    EXPECT_EQ(TextEncoding::named(QLatin1String(name))->encode(text, TextEncoding::Unmappable::XmlReference)->bytes,
              QByteArray("&#x20BB7;a\x81\x60\x81\x7E"))
        << name;
  // UTF-16 is written without byte-order marks (big-endian), as files are written in pieces.
  EXPECT_EQ(TextEncoding::named(QStringLiteral("UTF-16"))->encode(QStringLiteral("aあ"))->bytes,
            QByteArray("\0a\x30\x42", 4));
  // A pair of surrogates is written as it is, one without its pair as "?", counted.
  const QString surrogates = QStringLiteral("a\U00020BB7") + QChar(0xD842) + QStringLiteral("b");
  const std::optional<TextEncoding::Encoded> utf16 = TextEncoding::named(QStringLiteral("UTF-16"))->encode(surrogates);
  ASSERT_TRUE(utf16);
  EXPECT_EQ(utf16->bytes, QByteArray("\0a\xD8\x42\xDF\xB7\0?\0b", 10));
  EXPECT_EQ(utf16->replaced, 1);
  // The stateful and two-byte encodings read back what they wrote.
  const QString japanese = QStringLiteral("山田 太郎 ヤマダ");
  for (const char* name : {"ISO-2022-JP", "EUC-JP", "UTF-16", "CP932"}) {
    const TextEncoding encoding = *TextEncoding::named(QLatin1String(name));
    EXPECT_EQ(encoding.decode(encoding.encode(japanese)->bytes), japanese) << name;
  }
}

// Long runs of ASCII are copied and the text between converted on its own: the bytes are still
// those of the whole text converted at once, in the stateful ISO-2022-JP too, where each
// converted piece returns to ASCII before the copied run (expected bytes from Python's codecs).
TEST(TextEncodingTest, TextWithLongRunsOfAsciiIsWrittenAsConvertedWhole) {
  const QString text = QStringLiteral(
      "<FullName pronunciation=\"ヤマダ タロウ\">山田 太郎</FullName>\n    <LastName>山田</LastName>\n末尾は日本語");
  const struct {
    const char* encoding;
    QByteArray bytes;
  } cases[] = {
      {"ISO-2022-JP",
       QByteArray("<FullName pronunciation=\"\x1B$B%d%^%@\x1B(B \x1B$B%?%m%&\x1B(B\">\x1B$B;3ED\x1B(B "
                  "\x1B$BB@O:\x1B(B</FullName>\n    <LastName>\x1B$B;3ED\x1B(B</LastName>\n\x1B$BKvHx$OF|K\\8l\x1B(B")},
      {"Shift_JIS", QByteArray("<FullName pronunciation=\"\x83\x84\x83}\x83_ \x83^\x83\x8D\x83"
                               "E\">\x8ER\x93"
                               "c \x91\xBE\x98Y</FullName>\n    <LastName>\x8ER\x93"
                               "c</LastName>\n\x96\x96\x94\xF6\x82\xCD\x93\xFA\x96{\x8C\xEA")},
      {"EUC-JP",
       QByteArray("<FullName pronunciation=\"\xA5\xE4\xA5\xDE\xA5\xC0 \xA5\xBF\xA5\xED\xA5\xA6\">\xBB\xB3\xC5\xC4 "
                  "\xC2\xC0\xCF\xBA</FullName>\n    "
                  "<LastName>\xBB\xB3\xC5\xC4</LastName>\n\xCB\xF6\xC8\xF8\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC")}};
  for (const auto& [name, bytes] : cases) {
    const std::optional<TextEncoding::Encoded> encoded = TextEncoding::named(QLatin1String(name))->encode(text);
    ASSERT_TRUE(encoded) << name;
    EXPECT_EQ(encoded->bytes, bytes) << name;
    EXPECT_EQ(encoded->replaced, 0) << name;
  }
}

// Where Qt writes UTF-8 and UTF-16 in place of ICU, the bytes are ICU's, for every character of the
// first plane but the surrogates (which go to ICU), each written beside ASCII.
TEST(TextEncodingTest, UnicodeIsWrittenAsIcuWritesIt) {
  QString text;
  for (char32_t c = 1; c <= 0xFFFF; ++c)
    if (!QChar::isSurrogate(c)) text += QChar(char16_t(c)) + QStringLiteral("a");
  for (const char* name : {"UTF-8", "UTF-16"}) {
    const std::optional<TextEncoding> encoding = TextEncoding::named(QLatin1String(name));
    ASSERT_TRUE(encoding);
    const char* icuName = std::string_view(name) == "UTF-8" ? "UTF-8" : "UTF-16BE";
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> icu(ucnv_open(icuName, &status), &ucnv_close);
    QByteArray expected(text.size() * 4, Qt::Uninitialized);
    expected.truncate(ucnv_fromUChars(icu.get(), expected.data(), int32_t(expected.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status));
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_TRUE(encoding->encode(text)->bytes == expected) << name;
  }
}

// How each encoding writes ASCII on its own, for markup put between converted texts, and where a
// NUL ends a converted text: at the start of a character only (U+0100 U+0041 holds "00 00" across
// two characters in UTF-16).
TEST(TextEncodingTest, AsciiFormsAndTheEndsOfConvertedTexts) {
  const struct {
    const char* name;
    int width;
    QByteArray markup;  // "<a>" as written
    qsizetype nul;      // where the NUL after U+0100 U+0041 is
  } cases[] = {
      {"UTF-8", 1, "<a>", 3},
      {"Shift_JIS", 1, "<a>", 2},  // Ā as "?"
      {"ISO-2022-JP", 1, "<a>", 2},
      {"UTF-16", 2, QByteArray("\0<\0a\0>", 6), 4},
      {"UTF-16LE", 2, QByteArray("<\0a\0>\0", 6), 4},
      {"UTF-32", 4, QByteArray("\0\0\0<\0\0\0a\0\0\0>", 12), 8},
      {"UTF-7", 0, {}, -1},
      {"x-Mac-Japanese", 0, {}, -1},
  };
  for (const auto& [name, width, markup, nul] : cases) {
    SCOPED_TRACE(name);
    const std::optional<TextEncoding> encoding = TextEncoding::named(QLatin1String(name));
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->asciiWidth(), width);
    if (width == 0) continue;
    QByteArray written(3 * width, '\xFF');
    EXPECT_EQ(encoding->writeAscii("<a>", written.data()), written.data() + written.size());
    EXPECT_TRUE(written == markup) << written.toHex().toStdString();
    const QByteArray converted = encoding->encode(QStringLiteral("\u0100A") + QChar(0) + QStringLiteral("b"))->bytes;
    EXPECT_EQ(encoding->indexOfNul(converted), nul) << converted.toHex().toStdString();
    EXPECT_EQ(encoding->indexOfNul(converted.left(nul)), -1);
  }
}

TEST(TextEncodingTest, Transliterations) {
  EXPECT_EQ(Transliteration::katakanaToHiragana(QStringLiteral("ヤマダ ガッコウ abc")),
            QStringLiteral("やまだ がっこう abc"));
  EXPECT_EQ(Transliteration::katakanaToHiragana(QStringLiteral("やまだ")), QStringLiteral("やまだ"));
  // A voiced kana has no single halfwidth form: one unit becomes two, the base kana and then its
  // sound mark, so the result can be longer than the input.
  EXPECT_EQ(Transliteration::fullwidthToHalfwidth(QStringLiteral("ガ")), QStringLiteral("\uFF76\uFF9E"));
  EXPECT_EQ(Transliteration::fullwidthToHalfwidth(QStringLiteral("ＡＢＣ１２３　やまだ山田")),
            QStringLiteral("ABC123 やまだ山田"));
  EXPECT_EQ(Transliteration::fullwidthToHalfwidth(QStringLiteral("abc")), QStringLiteral("abc"));
}

// The transliterations work character by character where that gives what ICU gives for the
// whole text: checked on every character of the blocks they change, in one text and shuffled.
TEST(TextEncodingTest, TransliterationsAgreeWithIcuOnWholeTexts) {
  // Gives the reference answer by running the named ICU transliterator over the whole text, where
  // neighbouring characters can influence each other.
  const auto icu = [](const char* id, const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    icu::UnicodeString buffer(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(buffer);
    // The buffer is local and need not be null-terminated, so the characters are copied out with
    // an explicit length before it goes away.
    return QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
  };
  QString blocks;
  // The three ranges and the loop after them add 1792, 256, 96 and 240 characters, 2384 in all,
  // with no surrogates among them.
  for (char16_t c = 0x2000; c < 0xD800; ++c)
    if ((c >= 0x2000 && c < 0x2700) || (c >= 0x3000 && c < 0x3100) || (c >= 0x3130 && c < 0x3190)) blocks += QChar(c);
  for (char16_t c = 0xFF00; c < 0xFFF0; ++c) blocks += QChar(c);
  QString shuffled = blocks;
  // A fixed stride gives the same order on every run, so a failure can be repeated; index 1, for
  // instance, swaps with 7919 % 2384 = 767. Swapping loses no character, it only gives them new
  // neighbours.
  for (qsizetype i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
  for (const QString& text :
       {blocks, shuffled, QStringLiteral("ヤマダ タロウ ｶﾞｯｺｳ ガ\u3099"), QStringLiteral("\U00020BB7カ")}) {
    EXPECT_EQ(Transliteration::katakanaToHiragana(text), icu("Katakana-Hiragana", text));
    EXPECT_EQ(Transliteration::fullwidthToHalfwidth(text), icu("Fullwidth-Halfwidth", text));
  }
}

TEST(TextEncodingTest, TheFileEncodingOfEachFormat) {
  PreferenceStore preferences(TestEnvironment::freshFolder() + QStringLiteral("/Quillory.plist"));
  // Holds the store by reference, so each call sees the settings as they stand at that moment.
  const auto encodingOf = [&preferences](const char* format) {
    return ExportFrame::fileEncodingForFormat(QLatin1String(format), preferences).ianaName();
  };
  EXPECT_EQ(encodingOf("vcf"), QStringLiteral("UTF-8")) << "nothing set";
  preferences.setValue(QStringLiteral("ExportFileEncoding_csv"), QStringLiteral("CP932"));
  preferences.setValue(QStringLiteral("ExportFileEncoding"), QStringLiteral("Shift_JIS"));
  // The key ending in the format's name wins over the general one, which vcf falls back to because
  // it has no key of its own.
  EXPECT_EQ(encodingOf("csv"), QStringLiteral("windows-31j"));
  EXPECT_EQ(encodingOf("vcf"), QStringLiteral("Shift_JIS"));
  preferences.removeValue(QStringLiteral("ExportFileEncoding_csv"));
  preferences.setValue(QStringLiteral("ExportFileEncoding"), QStringLiteral("klingon"));
  // With its own key removed, csv also reads the general setting, and a name that no encoding
  // answers to ends in UTF-8.
  for (const char* format : {"vcf", "csv", "xml"}) EXPECT_EQ(encodingOf(format), QStringLiteral("UTF-8")) << format;
}

}  // namespace
