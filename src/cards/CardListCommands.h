#pragma once

#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "app/Collaborators.h"
#include "app/ControllerRoles.h"
#include "cards/CardMerge.h"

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
  bool mergeCardsHit(const RecordRef& kept, const RecordList& others, const QMap<int, RecordRef>& valueFrom) override {
    return mergeCards({kept, others, valueFrom}, NoticeTarget::Window);
  }
  bool undoLatestMergeHit() override { return undoLatestMerge(NoticeTarget::Window); }

  // Merges one person's cards as chosen, the cards locked meanwhile; false, said why, when one is
  // busy or the list could not be saved.
  bool mergeCards(const CardMerge::Choice& choice, NoticeTarget target);
  // Undoes the latest merge; false, said why, when there is none or it could not be saved.
  bool undoLatestMerge(NoticeTarget target);
  // Deletes the selected cards after the user confirms; true when every one was deleted.
  bool deleteSelected(bool evenIfOnPellux, NoticeTarget target);

  // Deletes the cards' image files; the result's entries remove the cards from the list, or say
  // why one stays.
  QVariantMap deleteLocalFiles(const RecordList& records, bool evenIfOnPellux) const;
  // The text of a card: its fields in export order, each not empty one followed by a line feed.
  static QString copyText(const Record& record);

 private:
  // Locks the cards, changes them, and saves the list arranged anew; false, reported under what,
  // when another command holds one of them (then nothing changes), or when the list could not be
  // saved (then takeBack undoes the change).
  bool changeLocked(const RecordList& cards, const QString& what, NoticeTarget target,
                    const std::function<void()>& change, const std::function<void()>& takeBack = {});
  void refuse(const QString& message, const QString& what, NoticeTarget target);

  UserInterface& ui_;
  CardList& cards_;
  NoticeBoard& notices_;
};
