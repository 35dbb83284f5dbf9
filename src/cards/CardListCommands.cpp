/*
 * Carries out the card list's commands on the records selected in the window or handed in by the
 * caller. Deleting, editing and merging share one course: lock the cards, stop with a notice if
 * checkLockResult finds a problem, change them, unlock. Deleting first removes the image files and
 * then hands the list one entry per card saying whether it goes or stays. Merging and undoing a
 * merge go through changeLocked, with CardMerge doing the work on the records. Turning and copying
 * take no locks.
 */
#include "cards/CardListCommands.h"

#include <QFile>

#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/VariantText.h"
#include "intake/ImageUtilities.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"

namespace {

using P = PelluxFileObject;

}  // namespace

// The sender's tag alone lets cards on the service be deleted too; a call without a sender never
// does. Whether there is a sender also decides where notices go.
void CardListCommands::deleteLocalFilesHit(OptionalSender sender) {
  deleteSelected(sender && sender->tag == kDeleteEvenIfOnServiceTag, noticeTargetFor(sender.has_value()));
}

// Returns false when the user declines, when the locks are refused or when at least one card
// failed; cards that did not fail are still handed on for removal in that last case. An empty
// selection skips the question.
bool CardListCommands::deleteSelected(bool evenIfOnPellux, NoticeTarget target) {
  const QString what = localized(QStringLiteral("Delete Item"));
  const RecordList selected = ui_.selectedRecords();
  // The images go with the cards, for good: the user confirms first (Escape keeps them).
  if (!selected.isEmpty() &&
      ui_.runAlert({formatted(localized(QStringLiteral("Delete %d cards?")), int(selected.size())),
                    localized(QStringLiteral("The cards and their images are deleted from this computer.")),
                    localized(QStringLiteral("Delete")), localized(QStringLiteral("Cancel")), QString(),
                    UserInterface::Button::Alternate}) != UserInterface::Button::Default)
    return false;
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(selected, &refused);
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    // Locking may have succeeded for some of the cards, so those are released before leaving;
    // otherwise they would stay locked after the command has ended.
    cards_.locking().unlockRecords(locked);
    notices_.noticeErrors(QVariant::fromValue(*problem), what, 0, target);
    return false;
  }
  // The files go first and the list follows from the outcome, so that a card whose image could not
  // be removed keeps its place in the list.
  const QVariantMap result = deleteLocalFiles(locked, evenIfOnPellux);
  const QVariantList entries = result.value(keyName(kPelluxWorkerResult_Key_updatedRecords)).toList();
  int failed = 0;
  QList<PelluxError> errors;
  cards_.updateRecords(entries, what, &failed, &errors);
  cards_.locking().unlockRecords(locked);
  const std::optional<PelluxError> error =
      failed > 0 ? PelluxError::pelluxErrorFailedOnSomeRecords(failed, entries.size(), errors) : std::nullopt;
  // Called on success as well, then with an empty QVariant in place of an error.
  notices_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), what, kPelluxError_Code_FileAccess, target);
  return !error;
}

// Touches only the files, not the records or the list: each record yields exactly one entry,
// either a failure or a null marker, which the caller applies. One failure does not stop the rest.
QVariantMap CardListCommands::deleteLocalFiles(const RecordList& records, bool evenIfOnPellux) const {
  QVariantList entries;
  for (const RecordRef& record : records) {
    const quint32 flags = record->statusFlags();
    // A card flagged both uploaded and deleted does not count as on the service, so it can go
    // without evenIfOnPellux; one flagged only uploaded or digitizing is refused.
    const bool onService = (flags & (StatusFlagUploaded | StatusFlagDigitizing)) && !(flags & StatusFlagDeleted);
    if (onService && !evenIfOnPellux) {
      entries.append(RecordBatchUpdate::failureItem(
          record,
          PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, localized(QStringLiteral("Not deleted.")))));
      continue;
    }
    if (const std::optional<QString> path = cards_.store().imagePathWithRecord(*record)) {
      QFile image(*path);
      // A file that was already gone makes remove() fail too, but then nothing is left to delete,
      // so only a file that still exists counts as a failure.
      if (!image.remove() && image.exists()) {
        entries.append(RecordBatchUpdate::failureItem(
            record, PelluxError::pelluxErrorWithFilePath(*path, std::nullopt, image.errorString())));
        continue;
      }
    }
    // Reached also by a card without an image path: it has no file to remove and simply leaves the
    // list.
    entries.append(RecordBatchUpdate::updateItem(record, nullMarker()));
  }
  return {{keyName(kPelluxWorkerResult_Key_updatedRecords), entries}};
}

// The sender's tag is the angle to turn by, 0 without a sender. The records are saved once after
// the loop, not once for each card.
void CardListCommands::rotateImageHit(OptionalSender sender) {
  const int angle = sender ? sender->tag : 0;
  const RecordList selected = ui_.selectedRecords();
  bool waitingForTheService = false;
  for (const RecordRef& record : selected) {
    ImageUtilities::rotateImage(*record, angle);
    const quint32 settled = StatusFlagDigitized | StatusFlagRejected | StatusFlagDeleted | StatusFlagDownloaded;
    // One selected card with none of the four settled flags is enough for the notice, which is
    // shown once however many there are.
    waitingForTheService = waitingForTheService || !(record->statusFlags() & settled);
  }
  cards_.saveRecords();
  // The view is set to the rotation stored in the record, not to the angle of this turn, and only
  // when a single card is selected.
  if (selected.size() == 1)
    cards_.setImageViewRotation(int(selected.first()->value(P::key_localImageRotation()).toLongLong()));
  if (waitingForTheService) ui_.flashImageRotatingNotice();
}

QString CardListCommands::copyText(const Record& record) {
  const FieldCatalogue::Fields fields(record);
  QString text;
  for (const FieldCatalogue::Field type : FieldCatalogue::kExportOrder)
    if (fields.has(type)) text += fields.text(type) + QLatin1Char('\n');
  return text;
}

// Cards without digitized fields, or whose fields give no text, add no empty entry to the
// clipboard.
void CardListCommands::copyHit(OptionalSender) {
  QStringList texts;
  for (const RecordRef& record : ui_.selectedRecords()) {
    if (!record->contains(P::key_localDigitizedAttributes())) continue;
    const QString text = copyText(*record);
    if (!text.isEmpty()) texts.append(text);
  }
  ui_.setClipboardTexts(texts);
}

void CardListCommands::copyImageHit(OptionalSender) {
  QStringList paths;
  for (const RecordRef& record : ui_.selectedRecords())
    if (const std::optional<QString> path = cards_.store().imagePathWithRecord(*record)) paths.append(*path);
  ui_.setClipboardFiles(paths);
}

// Sets one field to the same text on all selected cards. The fields are kept in a map under the
// type number as a string, so type 3 is found under "3".
bool CardListCommands::editSelectedField(int type, const QString& text) {
  const RecordList selected = ui_.selectedRecords();
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(selected, &refused);
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    cards_.locking().unlockRecords(locked);
    notices_.noticeErrors(QVariant::fromValue(*problem), localized(QStringLiteral("Edit")), 0, NoticeTarget::Window);
    return false;
  }
  for (const RecordRef& record : locked) {
    QVariantMap fields = record->value(P::key_localDigitizedAttributes()).toMap();
    // Empty text takes the key out of the map rather than storing an empty value.
    if (text.isEmpty())
      fields.remove(QString::number(type));
    else
      fields.insert(QString::number(type), text);
    record->setValue(P::key_localDigitizedAttributes(), fields);
    if (text.isEmpty()) continue;
    // The search finds the card by the new text too; the card now carries digitized text.
    const QString searchText = record->string(P::key_localDigitizedAttributesSearchTag());
    // The test is for a substring: with "Anna" in the search text, setting "Ann" adds nothing,
    // since a search for it already matches.
    if (!searchText.contains(text))
      record->setValue(P::key_localDigitizedAttributesSearchTag(), searchText + text + u'\n');
    // The status is worked out again only when the flag is newly set; a card that already had
    // digitized text keeps its status.
    if (!(record->statusFlags() & StatusFlagHasDigitizedText)) {
      record->setStatusFlags(record->statusFlags() | StatusFlagHasDigitizedText);
      P::updateRecordStatus(*record);
    }
  }
  cards_.locking().unlockRecords(locked);
  return cards_.saveEditedRecords(locked);
}

// Checks every card before anything is locked or changed, so a single unfit card stops the whole
// merge.
bool CardListCommands::mergeCards(const CardMerge::Choice& choice, NoticeTarget target) {
  RecordList cards{choice.kept};
  cards.append(choice.others);
  const QString what = localized("Merge Cards");
  // A card merged already, or gone from the list meanwhile (the review keeps its cards while it is
  // open), is not merged again.
  for (const RecordRef& card : cards)
    if (P::isMergedAway(*card) || !cards_.records().contains(card)) {
      refuse(formatted(localized("%@ is merged into another card already, or no longer in the list."),
                       card->string(P::key_localFilename())),
             what, target);
      return false;
    }
  // Taken over all records, not just these cards, so that this merge ranks as the latest in the
  // list and is the first to be undone.
  const qint64 sequence = CardMerge::nextSequence(cards_.records());
  const RecordRef kept = choice.kept;
  // The choice may be captured by reference because changeLocked runs the change before it
  // returns. Taking back works through undoLatest, as the entry just written is the last in the
  // kept card's history.
  return changeLocked(
      cards, what, target, [&choice, sequence] { CardMerge::merge(choice, QDateTime::currentDateTimeUtc(), sequence); },
      [this, kept] { CardMerge::undoLatest(*kept, cards_.records()); });
}

bool CardListCommands::changeLocked(const RecordList& cards, const QString& what, NoticeTarget target,
                                    const std::function<void()>& change, const std::function<void()>& takeBack) {
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(cards, &refused);
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    cards_.locking().unlockRecords(locked);
    notices_.noticeErrors(QVariant::fromValue(*problem), what, 0, target);
    return false;
  }
  // Runs only once the lock check has passed, so a change need not deal with a partly locked set.
  change();
  cards_.locking().unlockRecords(locked);
  if (cards_.saveRearrangedRecords()) return true;
  // Not saved (reported): the cards go back to what the file holds, so that nothing is done twice.
  if (takeBack) takeBack();
  return false;
}

// Reports a command turned down by its own checks, in the same form as the other errors.
void CardListCommands::refuse(const QString& message, const QString& what, NoticeTarget target) {
  notices_.noticeErrors(
      QVariant::fromValue(PelluxError::pelluxErrorWithCode(kPelluxError_Code_NoTargetRecord, message)), what, 0,
      target);
}

// Repeated calls step back through the merges one at a time, since each undo drops the newest
// history entry.
bool CardListCommands::undoLatestMerge(NoticeTarget target) {
  const QString what = localized("Undo Merge");
  const RecordRef kept = CardMerge::latestMerge(cards_.records());
  if (!kept) {
    refuse(localized("No merge is left to undo."), what, target);
    return false;
  }
  // Undoing puts back the fields as they were before the merge, which would overwrite a later
  // edit; this is checked before any lock is taken.
  if (CardMerge::changedSince(*kept)) {
    refuse(formatted(localized("The fields of %@ changed after the merge; undoing it would lose those changes."),
                     kept->string(P::key_localFilename())),
           what, target);
    return false;
  }
  RecordList cards{kept};
  // The cards merged away are locked along with the kept one, because undoing changes them too by
  // clearing their mark.
  cards.append(CardMerge::latestMerged(*kept, cards_.records()));
  return changeLocked(cards, what, target, [&] { CardMerge::undoLatest(*kept, cards_.records()); });
}
