#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "records/PelluxFileObject.h"
#include "records/UploadClaims.h"

namespace {

RecordRef cardNamed(const QString& imageName) {
  RecordRef card = PelluxFileObject::pelluxFileObject();
  PelluxFileObject::setImagePath(imageName, *card);
  return card;
}

class UploadClaimsTest : public testing::Test {
 protected:
  QString path = TestEnvironment::freshFolder() + QStringLiteral("/records.plist.uploads");
  RecordRef first = cardNamed(QStringLiteral("20270105-101010-001.jpeg"));
  RecordRef second = cardNamed(QStringLiteral("20270105-101010-002.jpeg"));
};

// Two stores on one folder, as two programs are: a card one holds the other cannot claim, until
// it is let go or its holder goes; other cards are free all along.
TEST_F(UploadClaimsTest, ACardIsClaimedByOneStoreAtATime) {
  auto window = std::make_unique<UploadClaims>(path);
  UploadClaims terminal(path);
  ASSERT_TRUE(window->claim(*first));
  EXPECT_TRUE(window->claim(*first)) << "claimed again by its holder";
  EXPECT_FALSE(terminal.claim(*first));
  EXPECT_TRUE(terminal.claim(*second));
  EXPECT_FALSE(window->claim(*second));

  window->release(*first);
  EXPECT_TRUE(terminal.claim(*first));
  terminal.release(*first);

  ASSERT_TRUE(window->claim(*first));
  window.reset();  // the program ends without letting go
  EXPECT_TRUE(terminal.claim(*first));
}

// A program killed while it holds a claim leaves the card free for the others.
TEST_F(UploadClaimsTest, AKilledHolderLeavesTheCardFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    UploadClaims claims(path);
    const char told = claims.claim(*first) ? 'y' : 'n';
    if (write(ready[1], &told, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char told = 0;
  ASSERT_EQ(read(ready[0], &told, 1), 1);
  ASSERT_EQ(told, 'y');
  UploadClaims survivor(path);
  EXPECT_FALSE(survivor.claim(*first));
  EXPECT_TRUE(survivor.claim(*second));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(survivor.claim(*first));
  close(ready[0]);
  close(ready[1]);
}

// Without a claims file (a read-only folder) every card may be uploaded, as before claims.
TEST_F(UploadClaimsTest, NoClaimsFileClaimsNothing) {
  UploadClaims nowhere(QStringLiteral("/nonexistent/records.plist.uploads"));
  UploadClaims other(QStringLiteral("/nonexistent/records.plist.uploads"));
  EXPECT_TRUE(nowhere.claim(*first));
  EXPECT_TRUE(other.claim(*first));
}

}  // namespace
