#pragma once

#include <QStringList>
#include <QVariantMap>

#include "app/Collaborators.h"
#include "app/ControllerRoles.h"

// The commands on the card list of the window and of quillory-cli: delete, turn, copy as text
// or as files, and the edit of a field. All on the main thread.
class CardListCommands : public CardListSide {
 public:
  explicit CardListCommands(const ControllerRoles& roles)
      : ui_(roles.ui), cards_(roles.cards), notices_(roles.notices) {}

  void deleteLocalFilesHit(OptionalSender sender) override;
  void rotateImageHit(OptionalSender sender) override;
  void copyHit(OptionalSender sender) override;
  void copyImageHit(OptionalSender sender) override;
  bool editSelectedField(int type, const QString& text) override;

  // Deletes the selected cards after the user confirms; true when every one was deleted.
  bool deleteSelected(bool evenIfOnPellux, NoticeTarget target);

  // Deletes the cards' image files; the result's entries remove the cards from the list, or say
  // why one stays.
  QVariantMap deleteLocalFiles(const RecordList& records, bool evenIfOnPellux) const;
  // The text of a card: its fields in export order, each not empty one followed by a line feed.
  static QString copyText(const Record& record);

 private:
  UserInterface& ui_;
  CardList& cards_;
  NoticeBoard& notices_;
};
