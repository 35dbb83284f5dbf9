/*
 * Pins down the texts and stored details of PelluxError. The tests build errors through its static
 * factories, then read back the code, message, cause and user-info entries, and compare the text
 * that messageWithPelluxError composes from them. That composed text depends on the message, the
 * cause and the listed per-record errors together, so several tests vary one of these while
 * holding the others. The expected wordings are English, which the shared fixture selects before a
 * test body runs. The last tests feed scanner state through a fake driver and capture what is
 * written to the log.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "QtPrinters.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "errors/CaughtException.h"
#include "errors/PelluxError.h"

namespace {

using E = PelluxError;

// Makes an error with a message and no cause, so its composed text is the message alone and
// nothing extra shows up when it is nested in another error. Its code appears as "Code=4" in the
// description checked by CausesOfEveryKind.
PelluxError plain(const char* message) {
  return E::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, QString::fromUtf8(message));
}

// The language is chosen through a static call, not held by the fixture, so SetUp sets it again
// before each test instead of relying on what ran earlier in the process.
class PelluxErrorTest : public testing::Test {
 protected:
  void SetUp() override { Localization::useLanguages({QStringLiteral("en")}); }
};

TEST_F(PelluxErrorTest, AggregationWordings) {
  const QList<PelluxError> one{plain("Not uploaded.")};
  const QList<PelluxError> two{plain("Not uploaded."), plain("Already deleted.")};
  struct Case {
    // A count of -1 means the number is unknown: an unknown failed count is worded "some of the
    // items", and an unknown tried count leaves out the total, as in "4 of the items". Failed 3 of
    // 2 still reads "all the items", so reaching or passing the total counts as all.
    qint64 failed, tried;
    QList<PelluxError> errors;
    const char* message;  // null: no error at all
    // A single listed error follows the summary in brackets on the same line, because it also
    // becomes the cause. Two errors get a line of their own each, starting with a tab.
    const char* multiLine;
  } cases[] = {
      {0, 5, {}, nullptr, nullptr},
      {1, 1, one, "Command failed on the item.", "Command failed on the item. [Not uploaded.]"},
      {3, 2, {}, "Command failed on all the items.", "Command failed on all the items."},
      {2, 5, two, "Command failed on 2 of the 5 items.",
       "Command failed on 2 of the 5 items.\n\tNot uploaded.\n\tAlready deleted."},
      {-1, 4, {}, "Command failed on some of the items.", "Command failed on some of the items."},
      {4, -1, {}, "Command failed on 4 of the items.", "Command failed on 4 of the items."},
  };
  for (const Case& c : cases) {
    const auto error = E::pelluxErrorFailedOnSomeRecords(c.failed, c.tried, c.errors);
    // Zero failures give an empty optional, so the loop must move on before the dereferences
    // below.
    if (!c.message) {
      EXPECT_FALSE(error.has_value());
      continue;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), kPelluxError_Code_FailedOnSomeRecords);
    EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
    EXPECT_EQ(E::messageWithPelluxError(*error, false), QString::fromUtf8(c.multiLine));
    EXPECT_EQ(error->failedRecordErrors(), c.errors);
    // The cause is filled in when exactly one error is listed; with none or several there is no
    // single one to name.
    EXPECT_EQ(error->cause().isValid(), c.errors.size() == 1);
  }
  // Single-line text leaves out the per-record lines.
  EXPECT_EQ(E::messageWithPelluxError(*E::pelluxErrorFailedOnSomeRecords(2, 5, two), true),
            QStringLiteral("Command failed on 2 of the 5 items."));
}

// Uses the same -1 convention as the failure counts. No per-record errors are passed here, so no
// cause is expected in any wording.
TEST_F(PelluxErrorTest, LockWordings) {
  struct Case {
    qint64 locked, tried;
    const char* message;
  } cases[] = {
      {0, 3, nullptr},
      {-1, 3, "Some of the items are in progress."},
      {2, -1, "2 of the items are in progress."},
      {1, 3, "1 of the 3 items are in progress."},
      {3, 3, "All the items are in progress."},
  };
  for (const Case& c : cases) {
    const auto error = E::pelluxErrorUnlockableOnSomeRecords(c.locked, c.tried);
    // Compares presence in both directions, and stops the test on a mismatch so that the code
    // below never reads an empty optional.
    ASSERT_EQ(error.has_value(), c.message != nullptr);
    if (!error) continue;
    EXPECT_EQ(error->code(), kPelluxError_Code_UnlockableOnSomeRecords);
    EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
    EXPECT_FALSE(error->cause().isValid());
  }
}

TEST_F(PelluxErrorTest, ServiceResults) {
  EXPECT_FALSE(E::pelluxErrorForResultValue(0).has_value());

  const auto untranslated = E::pelluxErrorForResultValue(555);
  ASSERT_TRUE(untranslated);
  // The error's own code only says that the service answered with a failure. The service's number,
  // 555, is kept apart and read back with pelluxErrorCodeWithError.
  EXPECT_EQ(untranslated->code(), kPelluxError_Code_Pellux);
  EXPECT_EQ(untranslated->message(), QStringLiteral("PELLUX responded error: 555."));
  EXPECT_EQ(E::pelluxErrorCodeWithError(*untranslated), 555);

  // The English table words result 122 with its value in it.
  const auto translated = E::pelluxErrorForResultValue(122);
  EXPECT_EQ(translated->message(), QStringLiteral("The card is no longer on the service (122)."));
  EXPECT_EQ(E::pelluxErrorCodeWithError(*translated), 122);
  EXPECT_FALSE(E::accountStatusError(*translated).has_value());
  // Result 102 has an account status name while 122 has none, so callers can tell account problems
  // from other service failures.
  EXPECT_EQ(E::accountStatusError(*E::pelluxErrorForResultValue(102)), QStringLiteral("NO_SUCH_ACCOUNT"));

  // -1 marks an error that carries no service result. That includes a response lacking a
  // parameter, although it too comes from talking to the service.
  EXPECT_EQ(E::pelluxErrorCodeWithError(E::pelluxErrorWithFilePath(QStringLiteral("/tmp/x"))), -1);
  EXPECT_EQ(E::pelluxErrorCodeWithError(E::pelluxErrorWithPelluxResponseLackedParameter(QStringLiteral("aid"))), -1);
  const auto lacked = E::pelluxErrorWithPelluxResponseLackedParameter(QStringLiteral("aid"));
  EXPECT_EQ(lacked.message(), QStringLiteral("PELLUX response does not have required parameter: aid."));
  EXPECT_EQ(lacked.userInfoValue(kPelluxError_UserInfoKey_PelluxLackedParameter).toString(), QStringLiteral("aid"));
}

TEST_F(PelluxErrorTest, FileAndSystemFactoriesFillTheirDefaultMessages) {
  const PelluxError file = E::pelluxErrorWithFilePath(QStringLiteral("/tmp/x"));
  EXPECT_EQ(file.code(), kPelluxError_Code_FileAccess);
  EXPECT_EQ(file.message(), QStringLiteral("Failed to access /tmp/x."));
  // Without a cause the key is absent altogether, not present with an invalid value.
  EXPECT_FALSE(file.userInfo().contains(QLatin1String(kPelluxError_UserInfoKey_Cause)));
  EXPECT_EQ(file.userInfoValue(kPelluxError_UserInfoKey_FileAccessFaildPath).toString(), QStringLiteral("/tmp/x"));

  const PelluxError system = E::pelluxErrorWithSystemFunction(QStringLiteral("PelluxFileObject with ID"), 255);
  EXPECT_EQ(system.code(), kPelluxError_Code_System);
  // The return code is written in decimal and then in hexadecimal: 255 is ff.
  EXPECT_EQ(system.message(), QStringLiteral("System error: PelluxFileObject with ID failed: 255(ff)."));
  EXPECT_EQ(system.userInfoValue(kPelluxError_UserInfoKey_SystemReturnCode).toULongLong(), 255u);

  EXPECT_EQ(E::pelluxErrorNoTargetRecord().code(), kPelluxError_Code_NoTargetRecord);
  EXPECT_EQ(E::pelluxErrorNoTargetRecord().message(), QStringLiteral("No item for command."));
}

TEST_F(PelluxErrorTest, CausesOfEveryKind) {
  CaughtException caught;
  try {
    throw std::runtime_error("disk on fire");
  } catch (...) {
    // The exception is captured while its handler is still active; the object is then used after
    // the handler has ended.
    caught = CaughtException::current();
  }
  struct Case {
    QVariant cause;
    // An exception or another PelluxError lends its message to the outer error. A plain string or
    // number does not, so the message stays empty and the cause appears in brackets after a space,
    // as in " [42]".
    const char* message;   // the message taken from the cause when none is given
    const char* composed;  // the composed single-line text
  } cases[] = {
      {QVariant::fromValue(caught), "disk on fire", "disk on fire"},
      {QVariant::fromValue(plain("inner")), "inner", "inner"},
      {QVariant(QStringLiteral("a plain value")), "", " [a plain value]"},
      {QVariant(qlonglong(42)), "", " [42]"},
  };
  for (const Case& c : cases) {
    // Passing nullopt means that no message was given, which lets the factory take one from the
    // cause.
    const PelluxError error = E::pelluxErrorWithCode(kPelluxError_Code_Parameter, std::nullopt, c.cause);
    EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(E::messageWithPelluxError(error, true), QString::fromUtf8(c.composed));
    EXPECT_EQ(error.cause(), c.cause);
  }
  EXPECT_EQ(formatted(QStringLiteral("%@"), QVariant::fromValue(caught)), QStringLiteral("disk on fire"));
  // An error formatted with %@ gives its full description with domain and code, unlike the
  // exception above, which gives just its text. Only the start is compared, leaving the rest of
  // the description open.
  const QString description = formatted(QStringLiteral("%@"), QVariant::fromValue(plain("inner")));
  EXPECT_TRUE(description.startsWith(QStringLiteral("Error Domain=com.tarvo.quillory.error Code=4 \"inner\"")))
      << description.toStdString();
}

// The cause is dropped when the message ends with its text as a whole word. "Disk is full" already
// tells "full", but "overfull" merely ends in those letters, so "[full]" is added. "Not read: disk
// full" has "disk" before its end, so that cause is told as well.
TEST_F(PelluxErrorTest, TheCauseIsToldUnlessTheMessageEndsWithIt) {
  struct Case {
    const char* message;
    QVariant cause;
    const char* composed;
  } cases[] = {
      {"card.jpg: It is not an image.", QStringLiteral("It is not an image."), "card.jpg: It is not an image."},
      {"It is not an image.", QVariant::fromValue(plain("It is not an image.")), "It is not an image."},
      {"Failed to access /tmp/x.", QStringLiteral("Permission denied"), "Failed to access /tmp/x. [Permission denied]"},
      {"Saving failed.", QString(), "Saving failed."},
      {"Not read: disk full", QStringLiteral("disk"), "Not read: disk full [disk]"},
      {"Disk is full", QStringLiteral("full"), "Disk is full"},
      {"Disk is overfull", QStringLiteral("full"), "Disk is overfull [full]"},
  };
  for (const Case& c : cases) {
    const PelluxError error =
        E::pelluxErrorWithCode(kPelluxError_Code_FileAccess, QString::fromUtf8(c.message), c.cause);
    EXPECT_EQ(E::messageWithPelluxError(error, true), QString::fromUtf8(c.composed)) << c.message;
    // With no listed errors there are no extra lines, so both modes must give the same text.
    EXPECT_EQ(E::messageWithPelluxError(error, false), QString::fromUtf8(c.composed)) << c.message;
  }
}

TEST_F(PelluxErrorTest, GivenEntriesAreKeptButMessageAndCauseWin) {
  const QVariantMap given{{QLatin1String(kPelluxError_UserInfoKey_Message), QStringLiteral("old")},
                          {QLatin1String(kPelluxError_UserInfoKey_Cause), QStringLiteral("old cause")},
                          {QStringLiteral("extra"), 1}};
  // The empty cause argument also removes the "old cause" entry of the given map, while the
  // unrelated "extra" entry survives.
  const PelluxError error = E::pelluxErrorWithCode(kPelluxError_Code_Status, QStringLiteral("new"), {}, given);
  EXPECT_EQ(error.message(), QStringLiteral("new"));
  EXPECT_FALSE(error.cause().isValid());
  EXPECT_EQ(error.userInfoValue("extra").toInt(), 1);
  EXPECT_EQ(error.domain(), QStringLiteral("com.tarvo.quillory.error"));
  const PelluxError silent = E::pelluxErrorWithCode(kPelluxError_Code_Status);
  // With neither message nor cause the key is left out, and message() falls back to an empty
  // string.
  EXPECT_FALSE(silent.userInfo().contains(QLatin1String(kPelluxError_UserInfoKey_Message)));
  EXPECT_EQ(silent.message(), QString());
}

TEST_F(PelluxErrorTest, ListedErrorsMatchingTheCauseAreNotRepeated) {
  // Two failures whose first is also given as the cause by a caller: only the other gets a line.
  const QList<PelluxError> errors{plain("same"), plain("other")};
  QVariantMap info{{QLatin1String(kPelluxError_UserInfoKey_FailedOnSomeRecords_Errors), QVariant::fromValue(errors)}};
  const PelluxError error = E::pelluxErrorWithCode(kPelluxError_Code_FailedOnSomeRecords, QStringLiteral("top"),
                                                   QVariant::fromValue(plain("same")), info);
  // The cause and the first listed error are separate objects built from the same text, so they
  // are matched by content, not identity. "same" is shown once in brackets and "other" keeps its
  // line.
  EXPECT_EQ(E::messageWithPelluxError(error, false), QStringLiteral("top [same]\n\tother"));
}

// Stands in for the scanner driver. The tests change its public fields between calls to choose
// what the error factory finds when it asks for the session, the last error and the connection.
class FakeDriver : public TS860DriverStatus {
 public:
  bool handle = true;
  int connected = 0;
  QString function = QStringLiteral("libusb_bulk_transfer");
  // Converting -7 to unsigned gives 2^64 - 7, or fffffffffffffff9. The message shows it as signed
  // in decimal and as all 64 bits in hexadecimal, whereas the int return code -1 takes 32 bits,
  // ffffffff.
  quint64 value = quint64(-7);
  bool hasScanner() const override { return handle; }
  quint64 lastError(QString* name) const override {
    *name = function;
    return value;
  }
  int checkConnected() const override { return connected; }
};

TEST_F(PelluxErrorTest, ScannerFailures) {
  FakeDriver driver;
  PelluxError error = E::pelluxErrorWithTS860(driver, -1, QStringLiteral("feed"));
  EXPECT_EQ(error.code(), kPelluxError_Code_Ts860);
  EXPECT_EQ(
      error.message(),
      QStringLiteral("Scanner access failed: feed = -1(ffffffff) / libusb_bulk_transfer = -7(fffffffffffffff9)."));
  EXPECT_FALSE(error.userInfoValue(kPelluxError_UserInfoKey_TS860ConnectionMayBeLost).toBool());
  EXPECT_EQ(error.userInfoValue(kPelluxError_UserInfoKey_TS860ReturnCode).toInt(), -1);
  EXPECT_EQ(error.userInfoValue(kPelluxError_UserInfoKey_TS860FailedFunction).toString(), QStringLiteral("feed"));

  // A nonzero answer from checkConnected is taken as a lost connection. The message then says just
  // that, without the function names and codes.
  driver.connected = 1;
  error = E::pelluxErrorWithTS860(driver, 1, QStringLiteral("scan"));
  EXPECT_EQ(error.message(), QStringLiteral("Scanner access failed: connection lost."));
  EXPECT_TRUE(error.userInfoValue(kPelluxError_UserInfoKey_TS860ConnectionMayBeLost).toBool());

  // Without a session there is nothing to check for presence; the driver's own record is used.
  driver.handle = false;
  driver.function.clear();
  driver.value = 0;
  // The fake still reports connected = 1, which gave "connection lost" above. The usual wording
  // here shows that the answer is ignored without a session. The cleared function name leaves two
  // spaces after the slash.
  error = E::pelluxErrorWithTS860(driver, -1, QStringLiteral("usb_init"));
  EXPECT_EQ(error.message(), QStringLiteral("Scanner access failed: usb_init = -1(ffffffff) /  = 0(0)."));
  EXPECT_EQ(error.userInfoValue(kPelluxError_UserInfoKey_SystemFailedFunction).toString(), QString());
}

TEST_F(PelluxErrorTest, LoggingWritesTheSingleLineMessageAndTheError) {
  // The capture has to exist before the error is logged, or there would be no line to inspect.
  SystemLogCapture log;
  logPelluxError(*E::pelluxErrorFailedOnSomeRecords(1, 1, {plain("Not uploaded.")}));
  ASSERT_EQ(log.lines().size(), 1);
  // The composed message comes first, then the error's description. The comparison stops after
  // "Code=6 ", so the remaining details may vary.
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral(
      "ERROR: Command failed on the item. [Not uploaded.]: Error Domain=com.tarvo.quillory.error Code=6 ")))
      << log.lines()[0].toStdString();
}

}  // namespace
