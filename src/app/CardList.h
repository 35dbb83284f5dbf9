#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "app/NoticeBoard.h"
#include "errors/PelluxError.h"
#include "records/Record.h"

class QByteArray;
class RecordLocking;
class RecordStore;

// The card list as the commands and background work use it: the cards, where they are stored, who
// holds them, and the ways to change them (app/CardListController keeps it).
class CardList {
 public:
  virtual ~CardList() = default;

  virtual const RecordList& records() const = 0;
  virtual RecordStore& store() = 0;
  virtual RecordLocking& locking() = 0;
  // Applies a command's update items to the cards: changes merged, failures noted in the cards,
  // cards removed where asked, locks released, the list saved. Gives the cards that changed;
  // errorCount receives the items that failed, errors their errors.
  virtual RecordList updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                                   QList<PelluxError>* errors) = 0;
  // Appends new cards to the list and saves it.
  virtual void addRecords(const RecordList& records) = 0;
  // Saves the card list as it stands; false when it could not be saved (the failure is reported).
  virtual bool saveRecords() = 0;
  // Saves the list after cards were changed in ways that show (merged, or a merge undone): the
  // windows arrange the list again.
  virtual bool saveRearrangedRecords() = 0;
  // Saves the list after fields of these cards were changed in place (an edit): the windows show
  // the cards' new fields, and a list sorted by a changed field is sorted again.
  virtual bool saveEditedRecords(const RecordList& edited) = 0;
  // Makes a card of a scanned image: stored, added to the list with the search cleared so that it
  // shows, the list saved, and its upload started when it is marked for one and an account
  // exists. A failure is noticed to the target. Gives the card, none when it was not stored.
  virtual RecordRef addScannedCard(const QByteArray& jpeg, NoticeTarget target) = 0;
  // Shows the image view turned clockwise by the degrees from the card's stored orientation.
  virtual void setImageViewRotation(int degrees) = 0;
};
