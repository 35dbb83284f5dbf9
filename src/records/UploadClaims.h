#pragma once

#include <QSet>
#include <QString>
#include <mutex>

#include "records/Record.h"

// Which program uploads a card, between the programs that share the card list (the window,
// quillory-cli, a second window): a card is uploaded only by the program that holds its claim,
// and that program lets the claim go once the card's outcome is saved. A claim is a lock on one
// byte of "records.plist.uploads", the byte chosen by the card's image name (else its file id);
// the system lets it go when the program ends, however it ends, so a crash leaves no card
// claimed. Locks are held per open file, so two stores of one process on the same folder keep
// off each other's cards too. A card this store has claimed may be claimed again (it stays held
// until released once).
class UploadClaims {
 public:
  explicit UploadClaims(QString path) : path_(std::move(path)) {}
  ~UploadClaims();
  UploadClaims(const UploadClaims&) = delete;
  UploadClaims& operator=(const UploadClaims&) = delete;

  // False when another program (or store) holds the card's claim. Where the claims file cannot
  // be opened nothing is claimed and every card may be uploaded, as before there were claims.
  bool claim(const Record& card);
  void release(const Record& card);

 private:
  static QString keyOf(const Record& card);
  bool lockByte(const QString& key, bool lock);

  const QString path_;
  std::mutex mutex_;
  int descriptor_ = -1;
  bool opened_ = false;
  QSet<QString> held_;
};
