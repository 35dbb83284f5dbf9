/*
 * Loads the card list from its store, turns pictures into cards, saves changes and decides which
 * cards the window shows. New cards from scans, files and the clipboard go through cardsRefused
 * and then addCardWithImage, which lists, saves and perhaps uploads them. The shared state is
 * records_: slow reading and picture searching can run on job threads, which hand their results to
 * the main thread before records_ is touched. Display rests on one predicate, built from the
 * stored classification and the search, and rebuilt when either changes. openRecordStore has to
 * finish before cards can be added; views follow through recordsChanged and recordsUpdated.
 */
#include "app/CardListController.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include "app/AccountState.h"
#include "app/Collaborators.h"
#include "app/UserInterface.h"
#include "app/WorkProgress.h"
#include "base/AppInfo.h"
#include "base/Format.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "cardfinder/CardFinder.h"
#include "imagefile/ImageFile.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordSelection.h"
#include "records/RecordStore.h"

namespace {

const QStringList kImageExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("tiff"),
                                   QStringLiteral("tif"), QStringLiteral("heic"), QStringLiteral("heif")};

// A pasted picture, or a card found in a picture, is encoded as JPEG; at this quality it loses
// nothing the reader sees.
constexpr int kPictureQuality = 92;

}  // namespace

// Both store listeners capture this, so the destructor has to take them away again. The import
// runner exists from the start, while reading_ stays null unless readInBackground is called.
CardListController::CardListController(RecordStore& store, const Needs& needs)
    : store_(store), needs_(needs), locking_(store), imports_(std::make_unique<JobRunner>(QStringLiteral("import"))) {
  // Cards another Quillory saved meanwhile show at once.
  store_.setMergeListener([this](const RecordList& takenIn) {
    emit recordsChanged();
    uploadCardsSavedElsewhere(takenIn);
  });
  store_.setFailureListener([this](const PelluxError& failure) {
    needs_.notices.noticeErrors(QVariant::fromValue(failure), localized(QStringLiteral("Saving the Card List")),
                                kPelluxError_Code_FileAccess, NoticeTarget::StatusLine);
  });
}

// The order matters. The jobs stop first because they use the store and this object; then pending
// writes finish while the merge listener is still in place; last the listeners go, since the store
// is held by reference and can outlive the controller.
CardListController::~CardListController() {
  imports_->shutDown();
  if (reading_) reading_->shutDown();
  store_.waitForWrites();  // the writer hands its merge to records_
  store_.setMergeListener(nullptr);
  store_.setFailureListener(nullptr);
}

// ---- loading and following the store ----

void CardListController::readInBackground() {
  // A non-null reading_ is also the switch that openRecordStore tests to choose between reading at
  // once and reading in a job.
  if (!reading_) reading_ = std::make_unique<JobRunner>(QStringLiteral("card list"));
}

void CardListController::openRecordStore(std::function<void()> opened) {
  // With restoringAtStartUp true the empty tag is ignored and the stored selection is used.
  // Passing false here would erase that selection from the preferences.
  setClassificationTag(std::nullopt, true);
  if (!reading_) {
    // Without a reading runner everything happens within this call. An unreadable list skips the
    // image check: with no cards to compare against, every image would look unreferenced.
    if (takeRecordList(readRecordList(), {})) moveUnreferencedImages(records_);
    return finishOpening(opened);
  }
  // The sort keys of the order the window may be left in are made with the list, away from it.
  const bool byReading = needs_.preferences.boolValue(QLatin1String(kPelluxClientPreference_key_SortWithKana));
  // The job copies opened and byReading, because this function returns before the job is done with
  // them. The preference is read beforehand, on the calling thread.
  reading_->start(QStringLiteral("reading the card list"), this, [this, opened, byReading](JobRunner::Job& job) {
    RecordStore::StoredRecords stored = readRecordList();
    // The keys have to be made before stored is moved into takeRecordList below. When nothing
    // could be read, an empty set of keys goes along instead.
    CardOrder::Keys keys = stored.records ? CardOrder::keysOf(*stored.records, byReading) : CardOrder::Keys();
    // The folder's images are then compared with the cards' image names as read, in cards of
    // their own: the window may change its cards meanwhile.
    RecordList imageNames;
    if (stored.records)
      for (const RecordRef& record : *stored.records)
        if (record->contains(PelluxFileObject::key_localFilepath()))
          imageNames.append(makeRecord(
              {{PelluxFileObject::key_localFilepath(), record->value(PelluxFileObject::key_localFilepath())}}));
    // Starts as false so that, if the list is never taken in, the images stay where they are.
    bool readable = false;
    // The lambda works on this job's local variables by reference, and readable is tested right
    // after it. Both rely on callOnMain returning only once the lambda has run.
    job.callOnMain([&] {
      readable = takeRecordList(std::move(stored), std::move(keys));
      finishOpening(opened);
    });
    // Runs after opened was called, so the window need not wait for the folder to be compared.
    if (readable && !job.stopRequested()) moveUnreferencedImages(imageNames, &job);
  });
}

void CardListController::finishOpening(const std::function<void()>& opened) {
  followRecordStore();
  // Set before opened is called, so that opened can already add cards. It is set for an unreadable
  // list too; cardsRefused then turns cards away by the load state.
  dataReady_ = true;
  if (opened) opened();
}

// A null job means the caller is already on the main thread, and the message is shown directly.
// With a job, the images are moved on the job's thread and just the message crosses over.
void CardListController::moveUnreferencedImages(const RecordList& records, const JobRunner::Job* job) {
  // Images left without a card (a crash between storing an image and saving its card).
  const QStringList moved = store_.moveUnreferencedImages(records);
  if (moved.isEmpty()) return;
  const auto tell = [&] {
    needs_.progress.setStatusMessage(
        formatted(localized(QStringLiteral("%d image file(s) that no card refers to were moved to %@.")), moved.size(),
                  store_.lostAndFoundFolder()));
  };
  if (job)
    job->callOnMain(tell);
  else
    tell();
}

// Updates the records just read in place, before they are handed to records_, so no view can hold
// them yet.
RecordStore::StoredRecords CardListController::readRecordList() const {
  RecordStore::StoredRecords stored = store_.readStoredRecords();
  // The status texts are derived; they are worked out again in the user's present language.
  if (stored.records)
    for (const RecordRef& record : *stored.records) PelluxFileObject::updateRecordStatus(*record);
  return stored;
}

// The load state is looked at after the store has taken the records. An unreadable list gives
// false even when the user then sets it aside, so the caller leaves the image folder alone in
// either case.
bool CardListController::takeRecordList(RecordStore::StoredRecords stored, CardOrder::Keys keys) {
  store_.takeStoredRecords(std::move(stored), records_);
  order_.keep(std::move(keys));
  // Emitted before a question may be asked, so the views already match records_ while the alert is
  // open.
  emit recordsChanged();
  if (store_.loadState() != RecordStore::LoadState::Unreadable) return true;
  offerToSetAsideUnreadableStore();
  return false;
}

void CardListController::followRecordStore() {
  const std::optional<QString> folder = store_.dataDirectory();
  // Without a data folder there is nothing to watch. The second test keeps a repeated call from
  // connecting the signals twice.
  if (!folder || dataFolderWatcher_) return;
  dataFolderWatcher_ = std::make_unique<QFileSystemWatcher>(QStringList{*folder});
  // At most one look every few tenths of a second, however busy the folder is.
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(200);
  // A running timer is not restarted, so steady changes cannot put the refresh off for ever.
  // Changes at 0, 50 and 150 ms lead to one refresh at about 200 ms.
  connect(dataFolderWatcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!refreshTimer_.isActive()) refreshTimer_.start();
  });
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    if (!needs_.progress.terminating()) store_.refreshRecords(records_);
  });
}

void CardListController::uploadCardsSavedElsewhere(const RecordList& takenIn) {
  // Applies to cards merged in from the store. Cards added by this controller start their upload
  // in addCardWithImage instead.
  if (!uploadsCardsOthersSave_ || !needs_.account.hasPelluxAccount()) return;
  RecordList waiting;
  // A card waits when its uploading flag is set and its uploaded flag is not; with both set it is
  // passed over. The lock is tried last, so cards that need no upload are never locked here.
  for (const RecordRef& record : takenIn)
    if ((record->statusFlags() & (StatusFlagUploading | StatusFlagUploaded)) == StatusFlagUploading &&
        locking_.lockRecord(record))  // a card in use here is left to the command that holds it
      waiting.append(record);
  if (!waiting.isEmpty()) needs_.collaborators.service->uploadCardsSavedElsewhere(waiting, NoticeTarget::StatusLine);
}

void CardListController::offerToSetAsideUnreadableStore() {
  needs_.progress.setStatusMessage(store_.loadProblem());
  // Where no one can answer the question (a terminal), the problem alone is said; the terminal
  // names its own way to set the list aside.
  if (!needs_.ui.asksQuestions()) {
    needs_.ui.runAlert({localized(QStringLiteral("The card list cannot be read")),
                        store_.loadProblem(),
                        localized(QStringLiteral("OK")),
                        {},
                        {}});
    return;
  }
  const UserInterface::Alert alert{
      localized(QStringLiteral("The card list cannot be read")),
      store_.loadProblem() + u'\n' +
          localized(QStringLiteral("Set it aside to start a new card list? It is kept beside the new one.")),
      localized(QStringLiteral("Keep It")),
      localized(QStringLiteral("Set Aside")),
      {}};
  // Anything but the Alternate button, which carries "Set Aside", leaves the unreadable list as it
  // is, and new cards stay refused.
  if (needs_.ui.runAlert(alert) != UserInterface::Button::Alternate) return;
  std::optional<PelluxError> error;
  // Success clears the problem from the status line. On failure the text stays there, and an
  // error, if one was given, is shown in the window as well.
  if (store_.setAsideUnreadableRecords(&error))
    needs_.progress.setStatusMessage(QString());
  else if (error)
    needs_.notices.noticeErrors(QVariant::fromValue(*error), localized(QStringLiteral("Set Aside")),
                                kPelluxError_Code_FileAccess, NoticeTarget::Window);
}

// ---- new cards ----

bool CardListController::acceptsImageFile(const QString& path) {
  // Looks at the name alone, without opening the file. "Scan.JPG" gives "jpg" and passes; a name
  // without a suffix gives an empty text, which is not in the list.
  return kImageExtensions.contains(QFileInfo(path).suffix().toLower());
}

// The text in what opens the message, so it may be a path or a phrase such as "The scanned card".
// Whether loading has finished is asked first, because the load state tells about the list only
// after that.
std::optional<QString> CardListController::cardsRefused(const QString& what) const {
  if (!dataReady_)
    return formatted(localized(QStringLiteral("%@ was not added: the card list is not loaded yet.")), what);
  if (store_.loadState() == RecordStore::LoadState::Unreadable)
    return formatted(localized(QStringLiteral("%@ was not added: the card list cannot be read. Set it aside "
                                              "(\"Set Aside\", or quillory-cli recover) to add cards.")),
                     what);
  return std::nullopt;
}

std::optional<PelluxError> CardListController::addCardWithImage(const QByteArray& data, NoticeTarget target,
                                                                bool clearSearch, RecordRef* added,
                                                                const QString& sourceDigest) {
  const RecordRef record = store_.recordWithImageData(data, needs_.preferences);
  // Nothing has been listed or saved at this point, so failing here leaves the card list
  // unchanged.
  if (!record) return PelluxError::pelluxErrorWithSystemFunction(QStringLiteral("PelluxFileObject with Image"), 0);
  // Set before the save so that it is stored with the card, where cardFromPicture finds it later.
  // Scanned and pasted pictures come without a digest and get no such field.
  if (!sourceDigest.isEmpty()) record->setValue(PelluxFileObject::key_localSourceDigest(), sourceDigest);
  // Handed out before the save, so the caller's pointer can be set even when an error is returned.
  // addScannedCard therefore checks the error first.
  if (added) *added = record;
  records_.append(record);
  // setFindPredicate emits recordsChanged itself through updateRecordPredicate, so the signal is
  // emitted directly only when the search stays.
  if (clearSearch)
    setFindPredicate(nullptr);
  else
    emit recordsChanged();
  // Claimed before it is saved, so that no other program sharing the card list uploads it meanwhile.
  const bool uploads = (record->statusFlags() & StatusFlagUploading) && needs_.account.hasPelluxAccount() &&
                       store_.uploadClaims().claim(*record);
  // The upload starts only after a successful save. When the save fails, the claim is given back,
  // or it would keep other programs from uploading a card that nobody here is sending.
  if (!saveRecords()) {
    if (uploads) store_.uploadClaims().release(*record);
    return PelluxError::pelluxErrorWithFilePath(store_.recordsFilePath());
  }
  // The claim concerns other programs, the lock concerns commands within this one, and the upload
  // needs both. If the lock is refused, the claim is released again.
  if (uploads && locking_.lockRecord(record))
    needs_.collaborators.service->uploadNewRecord(record, target);
  else if (uploads)
    store_.uploadClaims().release(*record);
  return std::nullopt;
}

RecordRef CardListController::addScannedCard(const QByteArray& jpeg, NoticeTarget target) {
  std::optional<PelluxError> failure;
  RecordRef card;
  // Both kinds of failure end in one notice to target, and the caller gets null. The FileAccess
  // code carries the refusal text.
  if (const std::optional<QString> refused = cardsRefused(localized(QStringLiteral("The scanned card"))))
    failure = PelluxError::pelluxErrorWithCode(kPelluxError_Code_FileAccess, *refused);
  else
    failure = addCardWithImage(jpeg, target, true, &card);  // the new card shows whatever the search held
  if (!failure) return card;
  needs_.notices.noticeErrors(QVariant::fromValue(*failure), localized(QStringLiteral("Creating Item")), 0, target);
  return nullptr;
}

// Static and free of controller state, which is what lets importImageFiles call it on the job's
// thread. Problems are returned in error rather than shown.
CardListController::CardsInFile CardListController::cardsInImageFile(const QString& path) {
  CardsInFile found{path, {}, {}, std::nullopt};
  const QString notAnImage = formatted(
      localized(QStringLiteral("%@ is not an image file (jpg, jpeg, png, gif, bmp, tiff, tif or heic).")), path);
  if (!acceptsImageFile(path)) {
    found.error = PelluxError::pelluxErrorWithFilePath(path, notAnImage);
    return found;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    found.error = PelluxError::pelluxErrorWithFilePath(path, std::nullopt, file.errorString());
    return found;
  }
  // The bytes must be an image, whatever the file's name says; a photo its camera marked as lying
  // on its side is searched upright.
  const QByteArray bytes = file.readAll();
  // Taken over the raw bytes, so a renamed copy has the same digest, while the same picture saved
  // again in another format has a different one.
  found.digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  const CardFinder::Found cards = CardFinder::findCards(bytes);
  // Both values go into one arg call, so a "%1" or "%2" inside the path is kept as text and not
  // filled in.
  if (!cards.read())  // what is wrong with the picture, named after it
    found.error = PelluxError::pelluxErrorWithFilePath(
        path, cards.tooLarge ? cards.problem : QStringLiteral("%1: %2").arg(path, cards.problem), cards.problem);
  else if (cards.cards.empty())
    found.error = PelluxError::pelluxErrorWithFilePath(
        path, formatted(localized(QStringLiteral("No card was found in %@.")), path));
  // Reached with an error set too; addCardsFromFile returns that error before it looks at the
  // JPEGs.
  found.jpegs = CardFinder::jpegsOf(cards, bytes, kPictureQuality);
  return found;
}

RecordRef CardListController::cardFromPicture(const QString& digest) const {
  // Cards without a source digest must not count as matches for a picture that has none.
  if (digest.isEmpty()) return nullptr;
  // Cards merged into another count too: their picture is in the card list all the same.
  const auto found = std::find_if(records_.cbegin(), records_.cend(), [&digest](const RecordRef& record) {
    return record->string(PelluxFileObject::key_localSourceDigest()) == digest;
  });
  return found == records_.cend() ? nullptr : *found;
}

// A refusal by the list comes before the file's own error, and both come before the check for
// repeats. With ImportAgain that check is skipped and the same picture makes further cards.
std::optional<PelluxError> CardListController::addCardsFromFile(const CardsInFile& found, int* cardsAdded,
                                                                Repeated repeated) {
  int unused = 0;
  // Points at a local counter when the caller wants no count, so the loop below can count without
  // testing for null.
  if (!cardsAdded) cardsAdded = &unused;
  *cardsAdded = 0;
  if (const std::optional<QString> refused = cardsRefused(found.path))
    return PelluxError::pelluxErrorWithFilePath(found.path, *refused);
  if (found.error) return found.error;
  // Checked here, on the list as it stands when the cards are added: a file given twice in one
  // import, or imported meanwhile by another program, is found too.
  if (const RecordRef earlier = repeated == Repeated::Skip ? cardFromPicture(found.digest) : nullptr)
    return PelluxError::pelluxErrorWithFilePath(
        found.path, formatted(localized(QStringLiteral("%@ was imported already (card %@); it is not imported again.")),
                              found.path, earlier->string(PelluxFileObject::key_localFilename())));
  // All cards of one file share its digest, so the check for repeats has to stand before this
  // loop; inside it, the second card would be taken for a repeat of the first.
  for (const QByteArray& jpeg : found.jpegs) {
    // Stops at the first failure. If the second of three cards fails, cardsAdded is 1 and the
    // third is not tried.
    if (const std::optional<PelluxError> error =
            addCardWithImage(jpeg, NoticeTarget::Window, false, nullptr, found.digest))
      return error;
    ++*cardsAdded;
  }
  return std::nullopt;
}

std::optional<PelluxError> CardListController::importImageFile(const QString& path, int* cardsAdded,
                                                               Repeated repeated) {
  // Refused before the file is searched, then again before the cards are added.
  if (const std::optional<QString> refused = cardsRefused(path)) {
    // addCardsFromFile, which otherwise resets the count, is not reached on this path.
    if (cardsAdded) *cardsAdded = 0;
    return PelluxError::pelluxErrorWithFilePath(path, *refused);
  }
  return addCardsFromFile(cardsInImageFile(path), cardsAdded, repeated);
}

void CardListController::importImageFiles(const QStringList& paths, FileImported fileDone,
                                          std::function<void()> finished) {
  // For each file the search runs on the job's thread, while adding the cards runs on the main
  // thread, where records_ is used.
  imports_->start(
      QStringLiteral("finding cards in %1 files").arg(paths.size()), this,
      [this, paths, fileDone, finished](JobRunner::Job& job) {
        // A stop request takes effect between files; a search already begun runs to its end.
        for (qsizetype i = 0; i < paths.size() && !job.stopRequested(); ++i) {
          job.callOnMain([&] {
            needs_.progress.setStatusMessage(formatted(localized(QStringLiteral("Finding the cards in %@ (%d of %d)…")),
                                                       QFileInfo(paths[i]).fileName(), int(i + 1), int(paths.size())));
          });
          const CardsInFile found = cardsInImageFile(paths[i]);
          job.callOnMain([&] {
            int added = 0;
            // Each file's cards are listed before the next file is taken up, so a path given twice
            // makes cards once and its second outcome is an error.
            const std::optional<PelluxError> error = addCardsFromFile(found, &added, Repeated::Skip);
            fileDone(found.path, added, error);
          });
        }
        // An empty list of paths gets here as well, so finished does not depend on there being a
        // file.
        job.callOnMain(finished);
      });
}

// No digest is passed on, so pasting the same picture twice makes two cards. The search is kept,
// and may hide the new card.
std::optional<PelluxError> CardListController::importPastedImage(const QImage& image) {
  const QString what = localized(QStringLiteral("The pasted picture"));
  if (const std::optional<QString> refused = cardsRefused(what))
    return PelluxError::pelluxErrorWithCode(kPelluxError_Code_FileAccess, *refused);
  const std::optional<QByteArray> jpeg = ImageFile::jpegOf(image, kPictureQuality);
  if (!jpeg)
    return PelluxError::pelluxErrorWithCode(kPelluxError_Code_FileAccess,
                                            formatted(localized(QStringLiteral("%@ is not an image.")), what));
  return addCardWithImage(*jpeg, NoticeTarget::Window, false);
}

// ---- changes ----

bool CardListController::saveRecords() { return store_.saveRecords(records_); }

bool CardListController::saveRearrangedRecords() {
  // Emitted before saving, so the new arrangement shows whether or not the save succeeds.
  emit recordsChanged();
  return saveRecords();
}

bool CardListController::saveEditedRecords(const RecordList& edited) {
  const bool saved = saveRecords();
  // Unsaved, the cards still hold the edit: the windows show what they hold.
  emit recordsUpdated(edited);
  return saved;
}

void CardListController::addRecords(const RecordList& records) {
  // An empty list causes neither a signal nor a write.
  if (records.isEmpty()) return;
  records_.append(records);
  emit recordsChanged();
  saveRecords();
}

RecordList CardListController::updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                                             QList<PelluxError>* errors) {
  RecordBatchUpdate batch(records_, locking_, store_,
                          {[this] {
                             // With no card or several selected the batch gets a null record,
                             // since no single card is meant.
                             const RecordList selected = needs_.ui.selectedRecords();
                             return selected.size() == 1 ? selected.first() : RecordRef();
                           },
                           [this](int degrees) { setImageViewRotation(degrees); }});
  // A different count afterwards means the list itself changed, so views are told to rebuild; an
  // equal count reports just the cards updated in place.
  const qsizetype before = records_.size();
  const RecordList updated = batch.updateRecords(entries, function, errorCount, errors);
  if (records_.size() != before)
    emit recordsChanged();
  else
    emit recordsUpdated(updated);
  return updated;
}

void CardListController::setImageViewRotation(int degrees) {
  // The view turns by the difference; the remainder keeps its sign, so 90 to 270 turns by -180.
  needs_.ui.rotateImageView((currentImageViewRotation_ - degrees) % 360);
  currentImageViewRotation_ = degrees;
}

// ---- arrangement ----

std::optional<QString> CardListController::classificationSelection() const {
  const QString tag =
      needs_.preferences.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection));
  // An empty preference stands for all cards, the same state that setClassificationTag leaves when
  // it removes the key.
  return tag.isEmpty() ? std::nullopt : std::optional(tag);
}

RecordList CardListController::arrangedRecords() const {
  RecordList shown;
  // Cards merged into another are dropped first, whatever the filter. An unset predicate lets the
  // rest through.
  for (const RecordRef& record : RecordSelection::withoutMergedAway(records_))
    if (!recordPredicate_ || recordPredicate_(*record)) shown.append(record);
  return shown;
}

RecordList CardListController::sorted(const RecordList& records, RecordSort::Key key, bool byReading, bool descending) {
  // Must come before sorting, which works with references into the kept keys. The limit uses the
  // whole list, not the cards passed in: with 1000 cards, the keys are dropped once there are more
  // than 6096.
  order_.forgetSpareKeys(records_.size());
  return order_.sorted(records, key, byReading, descending);
}

QString CardListController::hiddenCardsSummary(const QString& searchText) const {
  const std::optional<QString> classification =
      ClassificationTags::nameForTag(classificationSelection(), ClassificationTags::tags(needs_.preferences));
  QStringList filters;
  if (classification) filters << *classification;
  // Spaces around the text are dropped, and a search of spaces alone does not count as a filter.
  if (!searchText.trimmed().isEmpty()) filters << localized(QStringLiteral("search “%1”")).arg(searchText.trimmed());
  if (filters.isEmpty()) return {};
  // Merged cards are left out of both numbers: 130 records with 10 merged away count as 120. The
  // filter names are joined on after the arg calls, so a "%1" typed in the search stays as typed.
  return localized(QStringLiteral("%1 of %2 cards"))
             .arg(arrangedRecords().size())
             .arg(RecordSelection::withoutMergedAway(records_).size()) +
         QStringLiteral(" — ") + filters.join(localized(QStringLiteral(", ")));
}

// Changes the tag of the given cards, not the selection shown. The filter is applied again because
// a card may now belong in or out of the view.
void CardListController::setClassification(const std::optional<QString>& tag, const RecordList& records) {
  ClassificationTags::setClassification(tag, records, records_, store_);
  updateRecordPredicate();
}

// A restore reads the preference and writes nothing; otherwise a tag is stored, and no tag removes
// the key.
void CardListController::setClassificationTag(const std::optional<QString>& tag, bool restoringAtStartUp) {
  const QString key = QLatin1String(kPelluxClientPreference_key_ClassificationSelection);
  std::optional<QString> selection = tag;
  if (restoringAtStartUp)
    selection = classificationSelection();
  else if (tag)
    needs_.preferences.setValue(key, *tag);
  else
    needs_.preferences.removeValue(key);
  QString title = localized(QLatin1String(AppInfo::kDisplayName));
  if (selection) {
    const std::optional<QString> name =
        ClassificationTags::nameForTag(selection, ClassificationTags::tags(needs_.preferences));
    // A selection whose tag has no name leaves the plain application name as the title.
    if (name) title += formatted(QStringLiteral(" - %@"), *name);
  }
  needs_.ui.setMainWindowTitle(title);
  // Has to follow the preference change above, because the predicate is built from the stored
  // value.
  updateRecordPredicate();
}

void CardListController::setFindPredicate(ClassificationTags::RecordPredicate predicate) {
  findPredicate_ = std::move(predicate);
  updateRecordPredicate();
  // Sent after the filter is rebuilt, so a listener that empties the search field finds the full
  // classification already showing.
  if (!findPredicate_) emit findPredicateCleared();
}

void CardListController::updateRecordPredicate() {
  // Combines copies of the present values, so it has to run again after each change to the
  // selection or to findPredicate_.
  recordPredicate_ = ClassificationTags::recordPredicate(
      needs_.preferences.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection)),
      findPredicate_);
  emit recordsChanged();
}
