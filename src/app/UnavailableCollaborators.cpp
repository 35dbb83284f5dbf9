#include "app/UnavailableCollaborators.h"

#include "app/CardList.h"
#include "base/Localization.h"
#include "records/RecordLocking.h"

namespace {

PelluxError notAvailable(qint64 code, const char* message) {
  return PelluxError::pelluxErrorWithCode(code, localized(QLatin1String(message)));
}

}  // namespace

void UnavailableAccount::getAccountInformation(bool askedByWindow) {
  notices_.noticeErrors(
      QVariant::fromValue(notAvailable(kPelluxError_Code_Pellux, "The service account is not available.")),
      localized(QStringLiteral("CheckAccount")), kPelluxError_Code_Pellux, noticeTargetFor(askedByWindow));
}

std::optional<PelluxError> UnavailableScanner::startScannerMonitor() {
  return notAvailable(kPelluxError_Code_Ts860, "The scanner is not available.");
}

void UnavailableScanner::report(OptionalSender sender) {
  notices_.noticeErrors(QVariant::fromValue(*startScannerMonitor()), localized(QStringLiteral("Scanner Access")),
                        kPelluxError_Code_Ts860, noticeTargetFor(sender.has_value()));
}

void UnavailableService::uploadNewRecord(const RecordRef& record, NoticeTarget target) {
  cards_.locking().unlockRecords({record});
  notices_.noticeErrors(
      QVariant::fromValue(notAvailable(kPelluxError_Code_Pellux,
                                       "Uploading is not available yet; the card keeps waiting for its upload.")),
      localized(QStringLiteral("Upload")), kPelluxError_Code_Pellux, target);
}

void UnavailableService::report(OptionalSender sender) {
  notices_.noticeErrors(QVariant::fromValue(notAvailable(kPelluxError_Code_Pellux, "The service is not available.")),
                        localized(QStringLiteral("PELLUX")), kPelluxError_Code_Pellux,
                        noticeTargetFor(sender.has_value()));
}

void UnavailableCardList::report(OptionalSender sender) {
  notices_.noticeErrors(
      QVariant::fromValue(notAvailable(kPelluxError_Code_FileAccess, "The card commands are not available.")),
      localized(QStringLiteral("Cards")), kPelluxError_Code_FileAccess, noticeTargetFor(sender.has_value()));
}

std::optional<PelluxError> UnavailableExport::exportFilesToAddressbookAutomatically(const RecordList&) {
  return notAvailable(kPelluxError_Code_AddressBook, "Exporting is not available.");
}

void UnavailableExport::exportToFileHit(OptionalSender sender) {
  notices_.noticeErrors(QVariant::fromValue(notAvailable(kPelluxError_Code_FileAccess, "Exporting is not available.")),
                        localized(QStringLiteral("Export")), kPelluxError_Code_FileAccess,
                        noticeTargetFor(sender.has_value()));
}
