#pragma once

#include <QByteArray>
#include <optional>

#include "errors/PelluxError.h"

class PreferenceStore;
class UserInterface;

// Turns a scanned bitmap into the JPEG a card is stored with: the card cut out of the scan (unless
// the scan is to stay whole), or refused for too much black area. A test scan shows the whole scan
// at once, and keeps a refused scan whole (saying why) instead of refusing it. The whole scan is
// encoded only where it is used: a cropped card costs one encode, of the card alone.
class ScanToCard {
 public:
  struct Result {
    std::optional<QByteArray> jpeg;       // the card's image; none when refused or unreadable
    std::optional<QByteArray> testImage;  // what a test scan shows when it ends
    std::optional<PelluxError> error;
  };

  ScanToCard(UserInterface& ui, const PreferenceStore& preferences) : ui_(ui), preferences_(preferences) {}

  Result convert(const QByteArray& bitmap, bool testScan, bool keepWhole);
  // How many scans were refused for too much black area.
  int refusedForBlackArea() const { return refusedForBlackArea_; }

 private:
  UserInterface& ui_;
  const PreferenceStore& preferences_;
  int refusedForBlackArea_ = 0;
};
