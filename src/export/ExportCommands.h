#pragma once

#include <optional>

#include "app/Collaborators.h"
#include "app/ControllerContext.h"
#include "errors/PelluxError.h"
#include "export/TextEncoding.h"

// The export command of the main window and of quillory-cli: picks the cards, asks for the file,
// runs the format's exporter on the locked cards, marks them exported and reports once.
class ExportCommands : public ExportSide {
 public:
  explicit ExportCommands(ControllerContext& app) : app_(app) {}

  void exportToFileHit(OptionalSender sender) override;

  struct Outcome {
    std::optional<PelluxError> error;
    int replacedCharacters = 0;  // written as "?" because the file encoding cannot hold them
  };
  // The export of the tag, in the given encoding or the settings'; none when it ended before
  // exporting (nothing to export, the dialog cancelled, a card in use), which the notice has
  // already said.
  std::optional<Outcome> exportToFile(int tag, NoticeTarget target, const std::optional<TextEncoding>& encoding = {});

 private:
  ControllerContext& app_;
};
