#pragma once

#include <functional>
#include <optional>

#include "app/Collaborators.h"
#include "app/ControllerRoles.h"
#include "errors/PelluxError.h"
#include "export/TextEncoding.h"

// The export command of the main window and of quillory-cli: picks the cards, asks for the file,
// runs the format's exporter on the locked cards, marks them exported and reports once.
class ExportCommands : public ExportSide {
 public:
  explicit ExportCommands(const ControllerRoles& roles)
      : ui_(roles.ui),
        preferences_(roles.preferences),
        cards_(roles.cards),
        notices_(roles.notices),
        progress_(roles.progress) {}

  void exportToFileHit(OptionalSender sender) override;
  void exportToAddressbookHit(OptionalSender sender) override;
  std::optional<PelluxError> exportFilesToAddressbookAutomatically(const RecordList& records) override;

  struct Outcome {
    std::optional<PelluxError> error;
    int replacedCharacters = 0;  // written as "?" because the file encoding cannot hold them
  };
  // The export of the tag, in the given encoding or the settings'; none when it ended before
  // exporting (nothing to export, the dialog cancelled, a card in use), which the notice has
  // already said.
  std::optional<Outcome> exportToFile(int tag, NoticeTarget target, const std::optional<TextEncoding>& encoding = {});
  // The export into the address book of the tag's cards; none when it ended before exporting.
  std::optional<Outcome> exportToAddressbook(int tag, NoticeTarget target);
  // The address book's folder: the setting "AddressBookPath", else the user's default.
  QString addressBookFolder() const;

 private:
  // The cards the tag names: the selected ones, or the digitized cards of the classification,
  // less those that carry the flag when the tag asks for new cards only.
  RecordList targetsOf(int tag, quint32 exportedFlag);
  // Runs an exporter on the locked cards: applies its result, unlocks, and says the one notice.
  std::optional<RecordList> lockAll(const RecordList& targets, const QString& what, NoticeTarget target);
  // The address book opened and the cards exported into it.
  QVariantMap exportIntoAddressbook(const RecordList& records, bool autoMode);
  Outcome runLocked(const RecordList& locked, const std::function<QVariantMap(const RecordList&)>& exporter,
                    const QString& what, qint64 from, NoticeTarget target);

  UserInterface& ui_;
  PreferenceStore& preferences_;
  CardList& cards_;
  NoticeBoard& notices_;
  WorkProgress& progress_;
};
