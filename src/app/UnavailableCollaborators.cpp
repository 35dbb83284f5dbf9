/*
 * Answers scanner, export and service requests with an error or a notice, since no work is done
 * behind them. The scanner and export methods hand the error back to their caller. A new record's
 * upload is reported on the notice board instead, after its lock and upload claim are dropped.
 */
#include "app/UnavailableCollaborators.h"

#include "app/CardList.h"
#include "app/UnavailableService.h"
#include "base/Localization.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"

namespace {

PelluxError notAvailable(qint64 code, const char* message) {
  return PelluxError::pelluxErrorWithCode(code, localized(message));
}

}  // namespace

// The code goes out twice, inside the error and beside it, so both carry the same value.
void Unavailable::report(bool askedByWindow, qint64 code, const char* message, const char* what) const {
  notices_.noticeErrors(QVariant::fromValue(notAvailable(code, message)), localized(what), code,
                        noticeTargetFor(askedByWindow));
}

std::optional<PelluxError> UnavailableScanner::startScannerMonitor() {
  return notAvailable(kPelluxError_Code_Ts860, "The scanner is not available.");
}

// Left waiting, without a word: the program that saved them said what became of them.
void UnavailableService::uploadCardsSavedElsewhere(const RecordList& records, NoticeTarget) {
  cards_.locking().unlockRecords(records);
}

void UnavailableService::uploadNewRecord(const RecordRef& record, NoticeTarget target) {
  // No job follows that could drop the lock and the claim later, so both go here, before the
  // notice.
  cards_.locking().unlockRecords({record});
  cards_.store().uploadClaims().release(*record);
  Unavailable::report(target == NoticeTarget::Window, kPelluxError_Code_Pellux,
                      "Uploading is not available yet; the card keeps waiting for its upload.", "Upload");
}

std::optional<PelluxError> UnavailableExport::exportFilesToAddressbookAutomatically(const RecordList&) {
  return notAvailable(kPelluxError_Code_AddressBook, "Exporting is not available.");
}
