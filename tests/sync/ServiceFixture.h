/*
 * Joins the client's card list, account and service commands to the service that ServerFixture
 * brings, with the user's name, password and account already set. Tests put cards in with addCard
 * and start commands through run, which waits until operationEnded has added an outcome to the
 * shared list. Reading by the service is simulated by moving the clock forward.
 */
#pragma once

#include <QBuffer>
#include <QImage>

#include "FakeCollaborators.h"
#include "MemorySecretStore.h"
#include "ScriptedUserInterface.h"
#include "ServerFixture.h"
#include "WaitFor.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/JobRunner.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "service/PelluxAccount.h"
#include "sync/ServiceCommands.h"

// A card image of its own for each seed (fixtures are found by the image's bytes).
inline QByteArray cardImage(int seed, const char* format = "JPEG") {
  QImage image(120, 200, QImage::Format_RGB32);
  // 37 and 360 share no factor, so hues repeat only after 360 seeds: seed 1 gives 37, seed 2 gives
  // 74, seed 10 gives 370 % 360 = 10.
  image.fill(QColor::fromHsv(seed * 37 % 360, 40, 240));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The service commands of a controller logged in to a local service.
class ServiceFixture : public ServerFixture {
 protected:
  ServiceFixture() {
    preferences.setValue(QStringLiteral("AutoUploadToPellux"), false);
    app.setCollaborators({&account, &collaborators, &commands});
    app.cardList().openRecordStore();
    app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
    app.accountState().setPelluxPass(QStringLiteral("pw"));
    account.pelluxUserChanged(QStringLiteral("taro@example.jp"));
    account.mergeAccountEntries({{QStringLiteral("aid"), aid}}, QStringLiteral("taro@example.jp"));
    QObject::connect(&commands.work(), &ServiceWork::operationEnded,
                     [this](const ServiceOutcome& outcome) { outcomes.append(outcome); });
  }

  RecordRef addCard(const QByteArray& image) {
    const RecordRef record = store.recordWithImageData(image, preferences);
    app.cardList().addRecords({record});
    return record;
  }
  // Runs a command to its end; gives its outcome.
  ServiceOutcome run(const std::function<bool()>& command) {
    // Counted before the command starts, so an outcome that comes at once is noticed too. A
    // command that refuses to start fails the check and then waits out the time limit, so tests of
    // refusals call the command directly.
    const qsizetype before = outcomes.size();
    EXPECT_TRUE(command());
    EXPECT_TRUE(waitFor([&] { return outcomes.size() > before; }));
    return outcomes.value(before);
  }
  static std::optional<PelluxError> itemError(const QVariant& item) {
    const QVariant error = item.toMap().value(QStringLiteral("error"));
    return error.isValid() ? std::optional<PelluxError>(error.value<PelluxError>()) : std::nullopt;
  }
  // Lets the service finish reading every card.
  void serviceReadsTheCards() { now += 2 * kProcessing; }

  // The order matters: members are built from top to bottom, and app, account and commands each
  // take references to members above them.
  ScriptedUserInterface ui;
  RecordStore store{data + QStringLiteral("/client")};
  PelluxClientAppDelegate app{ui, preferences, store};
  MemorySecretStore secrets;
  JobRunner jobs{QStringLiteral("service")};
  FakeCollaborators collaborators;
  PelluxAccount account{app.roles(), secrets, jobs};
  ServiceCommands commands{app.roles(), account, jobs};
  QList<ServiceOutcome> outcomes;
};
