/*
 * Carries an export from the menu tag to the final notice. The tag gives the format and the choice
 * of cards; the cards are then locked, run through the format's exporter, updated from its result
 * and unlocked. File and address book exports share lockAll and runLocked and differ in their
 * exporter and in the file dialog. The automatic address book export goes its own way: it takes no
 * locks and hands its error back instead of showing it.
 */
#include "export/ExportCommands.h"

#include <QSet>

#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "export/AddressBookExporter.h"
#include "export/ContactXmlExporter.h"
#include "export/CsvExporter.h"
#include "export/VCardExporter.h"
#include "export/VdirAddressBook.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"
#include "records/RecordSelection.h"
#include "records/WorkerResult.h"

namespace {

// The flag is the one the exporter sets on its cards; targetsOf uses it to leave out those
// exported before, so the two must match.
struct Format {
  int code;
  const char* extension;
  quint32 flag;
  QVariantMap (*exporter)(const RecordList&, const QString&, const ExportFrame::Sources&);
};

constexpr Format kFormats[] = {
    {kExportFormatCsv, "csv", StatusFlagExportedToCsv, &CsvExporter::exportFilesToCsv},
    {kExportFormatVCard, "vcf", StatusFlagExportedToVCard, &VCardExporter::exportFilesToVCard},
    {kExportFormatContactXml, "xml", StatusFlagExportedToContactXML, &ContactXmlExporter::exportFilesToContactXML},
};

// The tag also carries option bits, such as selected cards or new cards only, so it is masked
// before comparing. A code outside the table gives null, which the caller reports as a parameter
// error.
const Format* formatOf(int tag) {
  for (const Format& format : kFormats)
    if (format.code == (tag & kExportFormatMask)) return &format;
  return nullptr;
}

// The type is compared exactly, so a missing entry or a value of another type counts as no error.
std::optional<PelluxError> errorIn(const QVariantMap& result) {
  const QVariant value = result.value(keyName(kPelluxWorkerResult_Key_error));
  if (value.metaType() == QMetaType::fromType<PelluxError>()) return value.value<PelluxError>();
  return std::nullopt;
}

}  // namespace

void ExportCommands::exportToFileHit(OptionalSender sender) {
  exportToFile(sender ? sender->tag : 0, noticeTargetFor(sender.has_value()));
}

void ExportCommands::exportToAddressbookHit(OptionalSender sender) {
  exportToAddressbook(sender ? sender->tag : 0, noticeTargetFor(sender.has_value()));
}

// The selection is taken as it stands, so a card without digitized text can be among it and is
// then refused by the exporter. Without a selection such cards are filtered out at once.
RecordList ExportCommands::targetsOf(int tag, quint32 exportedFlag) {
  RecordList targets = tag & kExportSelectedTag
                           ? ui_.selectedRecords()
                           : RecordSelection::filteredRecord(
                                 RecordSelection::allRecordWithCurrentClassificationTag(cards_.records(), preferences_),
                                 StatusFlagHasDigitizedText, 0, 0, 0);
  if (tag & kExportOnlyNewTag) targets = RecordSelection::filteredRecord(targets, 0, 0, exportedFlag, 0);
  return targets;
}

// Ends each locked export. The result must be applied before the cards are unlocked, and the
// notice comes last, when the final error is known.
ExportCommands::Outcome ExportCommands::runLocked(const RecordList& locked,
                                                  const std::function<QVariantMap(const RecordList&)>& exporter,
                                                  const QString& what, qint64 from, NoticeTarget target) {
  const QVariantMap result = exporter(locked);
  Outcome outcome{errorIn(result), result.value(keyName(ExportFrame::kReplacedCharacters)).toInt()};
  // Updated records mean that the exporter came to its end, so the error is now decided by the
  // updates: one refused card among five gives an error about 1 of 5, and none gives no error.
  if (result.contains(keyName(kPelluxWorkerResult_Key_updatedRecords))) {
    const QVariantList entries = result.value(keyName(kPelluxWorkerResult_Key_updatedRecords)).toList();
    int failed = 0;
    QList<PelluxError> errors;
    cards_.updateRecords(entries, what, &failed, &errors);
    outcome.error =
        failed > 0 ? PelluxError::pelluxErrorFailedOnSomeRecords(failed, entries.size(), errors) : std::nullopt;
  }
  // A failed file export leaves its original records in the result, and they are released here. A
  // successful one has removed them, so the list is empty.
  cards_.locking().unlockRecords(result.value(keyName(kPelluxWorkerResult_Key_originalRecords)).value<RecordList>());
  notices_.noticeErrors(outcome.error ? QVariant::fromValue(*outcome.error) : QVariant(), what, from, target);
  // Replaced characters are no error. They are mentioned only when there is none, so the message
  // does not compete with a failure.
  if (!outcome.error && outcome.replacedCharacters > 0)
    progress_.setStatusMessage(formatted(
        localized(QStringLiteral("%1$@ Completed; %2$d characters the file's encoding cannot hold were written as a "
                                 "similar character or as \"?\".")),
        what, outcome.replacedCharacters));
  return outcome;
}

// The steps run from cheap to binding: format, cards, file name, locks. Each early end returns
// none with no card locked.
std::optional<ExportCommands::Outcome> ExportCommands::exportToFile(int tag, NoticeTarget target,
                                                                    const std::optional<TextEncoding>& encoding) {
  const Format* format = formatOf(tag);
  const QString what =
      formatted(localized(QStringLiteral("Export(%@)")), format ? QString::fromLatin1(format->extension) : QString());
  if (!format) {
    notices_.noticeErrors(QVariant::fromValue(PelluxError::pelluxErrorWithCode(
                              kPelluxError_Code_Parameter,
                              formatted(localized(QStringLiteral("No Export function for type: %@")), QString()))),
                          what, kPelluxError_Code_Parameter, target);
    return std::nullopt;
  }
  const RecordList targets = targetsOf(tag, format->flag);
  if (targets.isEmpty()) {
    notices_.noticeErrors(QVariant::fromValue(PelluxError::pelluxErrorNoTargetRecord()), what, 0, target);
    return std::nullopt;
  }
  // Asked before locking, so that no card is held while the dialog is open. Cancelling ends the
  // command without a notice.
  const std::optional<QString> destination = ui_.askSaveFile(QLatin1String(format->extension));
  if (!destination) return std::nullopt;
  const std::optional<RecordList> locked = lockAll(targets, what, target);
  if (!locked) return std::nullopt;
  const ExportFrame::Sources sources{preferences_, cards_.store(), encoding};
  // The lambda takes its variables by reference, which holds because runLocked calls it before
  // returning.
  return runLocked(
      *locked, [&](const RecordList& cards) { return format->exporter(cards, *destination, sources); }, what,
      kPelluxError_Code_FileAccess, target);
}

// All or nothing: when the check finds a problem, the cards already locked are released again,
// since the caller gets no list to unlock.
std::optional<RecordList> ExportCommands::lockAll(const RecordList& targets, const QString& what, NoticeTarget target) {
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(targets, &refused);
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    cards_.locking().unlockRecords(locked);
    notices_.noticeErrors(QVariant::fromValue(*problem), what, 0, target);
    return std::nullopt;
  }
  return locked;
}

QString ExportCommands::addressBookFolder() const {
  const QString folder = preferences_.stringValue(QStringLiteral("AddressBookPath"));
  return folder.isEmpty() ? VdirAddressBook::defaultFolder() : folder;
}

// A folder that does not open is logged, and the exporter is still called, with null, so that the
// failure comes back in the usual result. The book is owned here and only lent to the exporter.
QVariantMap ExportCommands::exportIntoAddressbook(const RecordList& records, bool autoMode) {
  QString problem;
  const std::unique_ptr<VdirAddressBook> book = VdirAddressBook::open(addressBookFolder(), &problem);
  if (!book) systemLog(QStringLiteral("The address book folder cannot be opened: ") + problem);
  return AddressBookExporter::exportFilesToAddressbook(records, autoMode, book.get(), {preferences_, cards_.store()});
}

std::optional<ExportCommands::Outcome> ExportCommands::exportToAddressbook(int tag, NoticeTarget target) {
  const QString what = formatted(localized(QStringLiteral("Export(%@)")), localized(QStringLiteral("Address Book")));
  // The lock check also says "No item for command." for no card at all.
  const std::optional<RecordList> locked = lockAll(targetsOf(tag, StatusFlagExportedToAddressBook), what, target);
  if (!locked) return std::nullopt;
  return runLocked(
      *locked, [this](const RecordList& cards) { return exportIntoAddressbook(cards, false); }, what,
      kPelluxError_Code_AddressBook, target);
}

// Cards are compared by object, so the records must be the very ones in the card list; a copy
// would be dropped as not listed.
std::optional<PelluxError> ExportCommands::exportFilesToAddressbookAutomatically(const RecordList& records) {
  // A card merged into another is no contact of its own.
  QSet<const Record*> listed;
  for (const RecordRef& record : RecordSelection::withoutMergedAway(cards_.records())) listed.insert(record.get());
  RecordList contacts;
  for (const RecordRef& record : records)
    if (listed.contains(record.get())) contacts.append(record);
  const QVariantMap result = exportIntoAddressbook(contacts, true);
  // Without updated records the export did not come to its end, and there is nothing to apply.
  if (!result.contains(keyName(kPelluxWorkerResult_Key_updatedRecords))) return errorIn(result);
  const QVariantList entries = result.value(keyName(kPelluxWorkerResult_Key_updatedRecords)).toList();
  int failed = 0;
  QList<PelluxError> errors;
  cards_.updateRecords(entries,
                       formatted(localized(QStringLiteral("Export(%@)")), localized(QStringLiteral("Address Book"))),
                       &failed, &errors);
  if (failed == 0) return std::nullopt;
  // The total is the number of entries, not of cards passed in: of ten cards with three left out,
  // two failures are reported as 2 of 7.
  return PelluxError::pelluxErrorFailedOnSomeRecords(failed, entries.size(), errors);
}
