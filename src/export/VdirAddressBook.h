#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

#include "export/AddressBook.h"

// The address book as a vdir: a folder with one vCard 3.0 file per person, named by its UID, which
// khard and other contact programs read and vdirsyncer syncs with CardDAV servers. Groups are
// CATEGORIES names; a multi-value entry's identifier is the X-QUILLORY-ID parameter of its line.
// Lines Quillory does not own stay as they were, and a file another program changed since it was
// read is merged property by property when saved.
class VdirAddressBook : public AddressBook {
 public:
  // Reads the folder, creating it first; none, with the reason, when it cannot be created or read.
  static std::unique_ptr<VdirAddressBook> open(const QString& folder, QString* problem);
  // The folder of the setting "AddressBookPath", else $XDG_DATA_HOME/contacts/quillory.
  static QString defaultFolder();

  // The person of this UID, else of the file Quillory named after it.
  PersonRef recordForUniqueId(const QString& uniqueId) override;
  bool addRecord(const PersonRef& person) override;
  bool isUnreadable(const QString& uniqueId) const override;
  QStringList groups() const override;
  bool addGroup(const QString& name) override;
  void addMember(const QString& group, Person& person) override;
  std::optional<PelluxError> save() override;

  // A person's vCard, and a vCard read as a person (none when it is not one).
  static QByteArray vCardOf(const Person& person);
  static std::optional<Person> personOf(const QByteArray& vCard);

 private:
  explicit VdirAddressBook(QString folder) : folder_(std::move(folder)) {}

  struct Stored {
    PersonRef person;
    QString path;
    QByteArray bytes;  // the file as it was read; empty for a new person
  };
  QString folder_;
  QHash<QString, Stored> people_;  // by UID
  // UIDs by the name of their file: Quillory names a person's file by the UID it made, which a
  // server or sync tool may have replaced in the file since.
  QHash<QString, QString> uniqueIdOfFile_;
  QStringList groups_;
  QSet<QString> changed_;
  QSet<QString> unreadable_;  // the names of files that are not contacts
};
