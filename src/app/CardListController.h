#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/CardList.h"
#include "app/CardOrder.h"
#include "base/JobRunner.h"
#include "records/ClassificationTags.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"

class AccountState;
class PreferenceStore;
class QFileSystemWatcher;
class QImage;
struct Collaborators;
class UserInterface;
class WorkProgress;

// Keeps the card list: loads it, follows what other programs (quillory-cli, a second window) save
// to it, stores new cards from scans, files and pasted pictures, and arranges what the list shows
// (the current classification and the search).
class CardListController : public QObject, public CardList {
  Q_OBJECT
 public:
  // What the card list works with besides its store.
  struct Needs {
    UserInterface& ui;
    PreferenceStore& preferences;
    NoticeBoard& notices;
    WorkProgress& progress;
    AccountState& account;
    // The controller's present collaborators: the service side uploads new cards marked for it.
    const Collaborators& collaborators;
  };
  CardListController(RecordStore& store, const Needs& needs);
  ~CardListController() override;

  const RecordList& records() const override { return records_; }
  RecordStore& store() override { return store_; }
  RecordLocking& locking() override { return locking_; }
  RecordList updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                           QList<PelluxError>* errors) override;
  void addRecords(const RecordList& records) override;
  bool saveRecords() override;
  bool saveRearrangedRecords() override;
  bool saveEditedRecords(const RecordList& edited) override;
  RecordRef addScannedCard(const QByteArray& jpeg, NoticeTarget target) override;
  void setImageViewRotation(int degrees) override;
  int currentImageViewRotation() const { return currentImageViewRotation_; }
  void resetImageViewRotation() { currentImageViewRotation_ = 0; }

  // From now on the list is read away from the main thread (the window, which shows meanwhile):
  // openRecordStore returns at once. Call before openRecordStore.
  void readInBackground();
  // From now on the cards another program saves that wait for their upload (quillory-cli import
  // or scan) are uploaded by this one as they show, when an account is logged in: for the window,
  // which runs on, where a command would end before they are sent.
  void uploadCardsOthersSave() { uploadsCardsOthersSave_ = true; }
  // Restores the classification, loads the list and follows the store, then calls opened; until
  // then no card can be added. Read in the background, the list is taken in and opened called
  // later, on the main thread, and never once the controller is gone.
  void openRecordStore(std::function<void()> opened = {});
  bool dataReady() const { return dataReady_; }

  // Whether a file can become cards: an image by its extension (jpg, jpeg, png, gif, bmp, tiff, heic).
  static bool acceptsImageFile(const QString& path);
  // The cards an image file holds, each card found in a photo, page or scan as JPEG; or why the file
  // gives none. Reads and searches the file, and may take a second: safe on any thread.
  struct CardsInFile {
    QString path;
    QString digest;  // of the file's bytes (see PelluxFileObject::key_localSourceDigest)
    std::vector<QByteArray> jpegs;
    std::optional<PelluxError> error;
  };
  static CardsInFile cardsInImageFile(const QString& path);
  // What becomes of a picture that made cards before (byte for byte the same file's content).
  enum class Repeated { Skip, ImportAgain };
  // Makes a card of each card in an image file, as dropping it on the window does; how many were
  // added, or the reason on failure (also when the picture was imported already, unless asked to
  // import it again).
  std::optional<PelluxError> importImageFile(const QString& path, int* cardsAdded = nullptr,
                                             Repeated repeated = Repeated::Skip);
  // The same for several files, searched one after another away from the main thread while the
  // status line tells how far it has come. Each file's outcome reaches fileDone on the main thread,
  // then finished once all are done.
  using FileImported = std::function<void(const QString& path, int cardsAdded, const std::optional<PelluxError>&)>;
  void importImageFiles(const QStringList& paths, FileImported fileDone, std::function<void()> finished);
  // A picture copied from another program (a browser, a screenshot tool) made a card, as JPEG.
  std::optional<PelluxError> importPastedImage(const QImage& image);

  // The records the list shows: those of the current classification that pass the search.
  RecordList arrangedRecords() const;
  // These cards in the order of the key (see RecordSort), by the collation keys the list keeps.
  RecordList sorted(const RecordList& records, RecordSort::Key key, bool byReading, bool descending);
  // What hides cards from the list, in words ("3 of 120 cards — Suppliers, search “abc”"); empty
  // when every card shows. The search text is the window's.
  QString hiddenCardsSummary(const QString& searchText) const;
  // The tag of the classification the list shows; none for all cards.
  std::optional<QString> classificationSelection() const;
  void setClassification(const std::optional<QString>& tag, const RecordList& records);
  // Changes (or, from the start-up, restores) the current classification.
  void setClassificationTag(const std::optional<QString>& tag, bool restoringAtStartUp);
  void setFindPredicate(ClassificationTags::RecordPredicate predicate);

 signals:
  // The list's records, or the filter that arranges them, changed.
  void recordsChanged();
  // The fields of these records changed in place.
  void recordsUpdated(const RecordList&);
  // The search filter was taken away (a scanned card is to show): the search field empties too.
  void findPredicateCleared();

 private:
  void updateRecordPredicate();
  // The stored list as read, its status texts worked out in the user's present language; safe
  // on any thread while nothing is loaded.
  RecordStore::StoredRecords readRecordList() const;
  // Takes the list read in, with the collation keys made for it. False when it could not be read
  // (the user was offered to set it aside): then the folder's images are no card's to judge.
  bool takeRecordList(RecordStore::StoredRecords stored, CardOrder::Keys keys);
  // Follows the store, allows new cards and calls opened.
  void finishOpening(const std::function<void()>& opened);
  // Moves the images that none of these cards refers to aside, and tells so; from a job, on its
  // thread, the telling on the main thread.
  void moveUnreferencedImages(const RecordList& records, const JobRunner::Job* job = nullptr);
  // Shows what other programs save to the card list, as they save it.
  void followRecordStore();
  // Starts the upload of the cards taken in from another program's save that wait for it.
  void uploadCardsSavedElsewhere(const RecordList& takenIn);
  void offerToSetAsideUnreadableStore();
  // Why no card can be added now (the list not loaded, or unreadable and kept); none when one can.
  std::optional<QString> cardsRefused(const QString& what) const;
  // Stores the image as a new card, lists it (clearing the search when asked, so that it shows),
  // saves the list, and starts its upload when it is marked for one; the upload reports to target.
  std::optional<PelluxError> addCardWithImage(const QByteArray& data, NoticeTarget target, bool clearSearch,
                                              RecordRef* added = nullptr, const QString& sourceDigest = {});
  std::optional<PelluxError> addCardsFromFile(const CardsInFile& found, int* cardsAdded, Repeated repeated);
  // A card made from a picture with this digest before; none when there is none.
  RecordRef cardFromPicture(const QString& digest) const;

  RecordStore& store_;
  Needs needs_;
  RecordLocking locking_;
  RecordList records_;
  bool dataReady_ = false;
  bool uploadsCardsOthersSave_ = false;
  int currentImageViewRotation_ = 0;
  std::unique_ptr<QFileSystemWatcher> dataFolderWatcher_;
  std::unique_ptr<JobRunner> imports_;
  std::unique_ptr<JobRunner> reading_;  // the list's reading, when in the background
  CardOrder order_;
  QTimer refreshTimer_;
  ClassificationTags::RecordPredicate findPredicate_;
  ClassificationTags::RecordPredicate recordPredicate_;
};
