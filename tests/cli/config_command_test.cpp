/*
 * Runs "config" and the help options through a CliRunner and checks the exit code, the printed
 * text and, for settings, the preference file that the run leaves behind. Reading that file
 * directly separates a value the user stored from a default, which the command prints in the same
 * way. Runs on one runner share its configuration, so a value set by one run is there for the
 * next.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "QtPrinters.h"
#include "prefs/PreferenceStore.h"

namespace {

// Opens the file anew on each call, so it sees what the latest run wrote. The result is an invalid
// QVariant when the user has stored nothing under the key, even if the setting has a default.
QVariant storedValue(const CliRunner& cli, const QString& key) {
  return PreferenceStore(cli.configHome() + QStringLiteral("/TARVO/Quillory.plist")).userValue(key);
}

TEST(ConfigCommandTest, ValuesAreTypedByTheirDefaultOrByTheirText) {
  CliRunner cli;
  // The first five keys are known settings and take the type of their default: "no" becomes false,
  // and the JSON text becomes a list of maps. The New* keys are unknown, so they need --force and
  // are typed by their text: "-12" is an integer, but "12 monkeys" stays text because not all of
  // it is a number.
  struct Case {
    const char* key;
    const char* text;
    QVariant stored;
    bool force = false;
  } cases[] = {
      {"ts860_dpi", "300", qlonglong(300)},
      {"ts860_gamma", "1.8", 1.8},
      {"cropBitmap", "no", false},
      {"PelluxServerBaseUrl", "http://127.0.0.1:9000/Halvern/", QStringLiteral("http://127.0.0.1:9000/Halvern/")},
      {"ClassificationTags", R"([{"uuid":"u1","name":"顧客"}])",
       QVariantList{QVariantMap{{QStringLiteral("uuid"), QStringLiteral("u1")},
                                {QStringLiteral("name"), QStringLiteral("顧客")}}}},
      {"NewFlag", "true", true, true},
      {"NewCount", "-12", qlonglong(-12), true},
      {"NewText", "12 monkeys", QStringLiteral("12 monkeys"), true},
  };
  for (const Case& c : cases) {
    const QString key = QString::fromUtf8(c.key);
    QStringList arguments{QStringLiteral("config"), key, QString::fromUtf8(c.text)};
    if (c.force) arguments << QStringLiteral("--force");
    const CliRun set = cli.run(arguments);
    ASSERT_EQ(set.exitCode, 0) << c.key << ": " << set.err.toStdString();
    EXPECT_EQ(storedValue(cli, key), c.stored) << c.key;
  }
  // The first case stored this value, and seven more settings were written after it, so this also
  // shows that setting one key keeps the others.
  EXPECT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("ts860_dpi")}).out, QStringLiteral("300\n"));
}

TEST(ConfigCommandTest, UnsetAndListShowWhoseValueApplies) {
  CliRunner cli;
  ASSERT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("ts860_dpi"), QStringLiteral("600")}).exitCode, 0);
  QString list = cli.run({QStringLiteral("config"), QStringLiteral("--list")}).out;
  // The newline at the front makes the match begin at the start of a line, so a longer key that
  // ends in the same letters cannot satisfy it.
  EXPECT_TRUE(list.contains(QStringLiteral("\nts860_dpi = 600 (user)\n"))) << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("\nts860_width = 2.17 (default)\n"))) << list.toStdString();

  ASSERT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("--unset"), QStringLiteral("ts860_dpi")}).exitCode, 0);
  // With the user's 600 gone, the default of 400 applies again. The check below shows that the
  // entry was removed, not overwritten with the default.
  EXPECT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("ts860_dpi")}).out, QStringLiteral("400\n"));
  EXPECT_FALSE(storedValue(cli, QStringLiteral("ts860_dpi")).isValid());
}

TEST(ConfigCommandTest, FailuresSayWhyAndExitNonZero) {
  CliRunner cli;
  // A refused value, an unknown key and a setting without a value end with 1; a wrong command line
  // ends with 2. "many" fails on its type, whereas "123" is an integer and fails only because it
  // is not in the list of choices. Likewise 1.5 is a number, but above the upper limit of 1.
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {{QStringLiteral("config"), QStringLiteral("ts860_dpi"), QStringLiteral("many")},
       1,
       "ts860_dpi takes an integer"},
      {{QStringLiteral("config"), QStringLiteral("cropBitmap"), QStringLiteral("perhaps")}, 1, "takes a boolean"},
      {{QStringLiteral("config"), QStringLiteral("ts860_dpi"), QStringLiteral("123")},
       1,
       "ts860_dpi takes one of 200, 300, 400, 600."},
      {{QStringLiteral("config"), QStringLiteral("jpegCompressionFactor"), QStringLiteral("1.5")},
       1,
       "jpegCompressionFactor takes a number from 0 to 1."},
      {{QStringLiteral("config"), QStringLiteral("ts860_dpj"), QStringLiteral("300")},
       1,
       "ts860_dpj is not a setting Quillory knows (did you mean ts860_dpi?); --force stores it anyway."},
      {{QStringLiteral("config"), QStringLiteral("SortWithKanji"), QStringLiteral("true")},
       1,
       "(did you mean SortWithKana?)"},
      {{QStringLiteral("config"), QStringLiteral("username")}, 1, "username is not set."},
      {{QStringLiteral("config")}, 2, "usage: quillory-cli config"},
      {{QStringLiteral("frobnicate")}, 2, "unknown command \"frobnicate\""},
  };
  for (const Case& c : cases) {
    const CliRun run = cli.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
  }
  // A refused value must leave nothing behind. These checks come after the loop because all cases
  // ran on the same configuration.
  EXPECT_FALSE(storedValue(cli, QStringLiteral("ts860_dpi")).isValid());
  EXPECT_FALSE(storedValue(cli, QStringLiteral("jpegCompressionFactor")).isValid());
  EXPECT_FALSE(storedValue(cli, QStringLiteral("ts860_dpj")).isValid());
}

// Long values are cut in the list, and printed whole on their own.
TEST(ConfigCommandTest, TheListCutsLongValues) {
  CliRunner cli;
  // Base64 turns every 3 bytes into 4 characters, so 3000 bytes give exactly 4000 without padding,
  // the length that the list has to report.
  const QString calibration = QString::fromLatin1(QByteArray(3000, '\x5a').toBase64());
  ASSERT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("ts860_calibrationData"), calibration}).exitCode, 0);
  const QStringList lines = cli.run({QStringLiteral("config"), QStringLiteral("--list")}).out.split(u'\n');
  for (const QString& line : lines) EXPECT_LT(line.size(), 160) << line.toStdString();
  // value(0) gives an empty string if no line matches, so a missing entry fails the check instead
  // of reading out of range.
  EXPECT_TRUE(
      lines.filter(QStringLiteral("ts860_calibrationData = ")).value(0).contains(QStringLiteral("(4000 characters")));
  EXPECT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("ts860_calibrationData")}).out, calibration + u'\n');
}

TEST(ConfigCommandTest, HelpAndVersion) {
  CliRunner cli;
  const CliRun help = cli.run({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains(QStringLiteral("config KEY [VALUE]")));
  const CliRun version = cli.run({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.startsWith(QStringLiteral("Quillory ")));

  // Every command has its own help, asked in either way, and the version; a "--help" after "--" is an
  // argument.
  struct Case {
    // Help that was asked for exits with 0 and begins with "Usage:", while a wrong option exits
    // with 2 and shows "usage:"; the comparison is case-sensitive and keeps the two apart. After
    // "--", the import takes "--help" as a file and fails with 1, naming it.
    QStringList arguments;
    int exitCode;
    const char* says;
  } cases[] = {
      {{QStringLiteral("import"), QStringLiteral("--help")}, 0, "Usage: quillory-cli import [--again] FILE..."},
      {{QStringLiteral("help"), QStringLiteral("sync")}, 0, "Usage: quillory-cli sync [--full] [--watch]"},
      {{QStringLiteral("export"), QStringLiteral("-h")}, 0, "Usage: quillory-cli export --format"},
      {{QStringLiteral("help"), QStringLiteral("frobnicate")}, 2, "unknown command \"frobnicate\""},
      {{QStringLiteral("sync"), QStringLiteral("--version")}, 0, "Quillory "},
      {{QStringLiteral("import"), QStringLiteral("--"), QStringLiteral("--help")}, 1, "--help"},
      {{QStringLiteral("list"), QStringLiteral("--bogus")}, 2, "usage: quillory-cli list"},
  };
  for (const Case& c : cases) {
    const CliRun run = cli.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
    // Both outputs are searched together, since the table mixes successful runs with failing ones
    // and does not say which stream carries the text.
    EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(c.says))) << (run.out + run.err).toStdString();
  }
}

}  // namespace
