#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "errors/PelluxError.h"

// The address book the cards are exported into: people with text properties, multi-value
// properties whose entries keep a stable identifier, an image, and groups. VdirAddressBook keeps
// it as a vdir, the folder of vCard files that contact programs read and CardDAV tools sync.

// The labels of multi-value entries, and the keys of an address value.
inline constexpr char kABPhoneWorkLabel[] = "work";
inline constexpr char kABPhoneWorkFAXLabel[] = "work fax";
inline constexpr char kABPhoneMobileLabel[] = "mobile";
inline constexpr char kABEmailWorkLabel[] = "work";
inline constexpr char kABHomePageLabel[] = "homepage";
inline constexpr char kABAddressWorkLabel[] = "work";
inline constexpr char kABAddressZIPKey[] = "ZIP";
inline constexpr char kABAddressStreetKey[] = "Street";

// One entry of a multi-value property. value is a text, or for addresses a map of the two keys.
struct MultiValueEntry {
  QVariant value;
  QString label;
  QString identifier;
  // The entry's line as it stands in its file (its group prefix, parameters and value as another
  // program wrote them), written again as it is while Quillory does not change the entry; empty
  // for an entry Quillory made or changed.
  QString writtenLine;
  // The line had no identifier when it was read (another program's, or one whose identifier a
  // sync tool dropped); it was given a new one.
  bool identifiedOnRead = false;
};
using MultiValue = QList<MultiValueEntry>;

// Keeps one multi-value in step with the entry a record made in it: finds, replaces, adds and
// removes entries by identifier.
namespace MultiValues {
std::optional<qsizetype> indexForIdentifier(const MultiValue& values, const QString& identifier);
// Adds the value with the label; gives the new entry's identifier.
QString addValue(MultiValue& values, const QVariant& value, const QString& label);
void replaceValueAtIndex(MultiValue& values, qsizetype index, const QVariant& value);
// Gives the identifier back to the entry that lost it: an entry read without one, of this label
// and value, takes it (and is written with it again). Its index, or none when there is none.
std::optional<qsizetype> adoptEntry(MultiValue& values, const QVariant& value, const QString& label,
                                    const QString& identifier);
}  // namespace MultiValues

// A person of the address book.
struct Person {
  enum Property {
    LastName,
    FirstName,
    LastNamePhonetic,
    Organization,
    Department,
    JobTitle,
    Note,
    Phones,
    Emails,
    Urls,
    Addresses,
    Image,
    ShowAsCompany,
    Groups,
  };

  QString uniqueId;  // empty until the person is added to the book
  std::optional<QString> lastName, firstName, lastNamePhonetic, organization, department, jobTitle, note;
  MultiValue phones, emails, urls, addresses;
  std::optional<QByteArray> image;  // JPEG
  bool showAsCompany = false;
  QStringList groups;
  // The lines of the person's file that Quillory does not own (a birthday another program added),
  // unfolded, in their order.
  QStringList otherLines;
  // The lines of the properties Quillory owns as they stand in the file, written again as they are
  // while Quillory does not change the property (what other programs put in them survives).
  QHash<QString, QString> writtenLines;  // by property name: "N", "ORG", "NOTE" ...
  // What Quillory changed since the person was read: only these are taken from it when the file
  // changed on disk meanwhile.
  QSet<Property> changed;
};
using PersonRef = std::shared_ptr<Person>;

class AddressBook {
 public:
  virtual ~AddressBook() = default;
  // The person with the identifier; none when there is no such person.
  virtual PersonRef recordForUniqueId(const QString& uniqueId) = 0;
  // Adds a new person (it receives its identifier) or takes in the changes of one already in the
  // book; false when it cannot be added.
  virtual bool addRecord(const PersonRef& person) = 0;
  // The names of the groups, in the order they were met.
  virtual QStringList groups() const = 0;
  // Makes a group of the name; false when it cannot be made.
  virtual bool addGroup(const QString& name) = 0;
  virtual void addMember(const QString& group, Person& person) = 0;
  // Whether the person's file is there but cannot be read as a contact: such a person is neither
  // found nor made again.
  virtual bool isUnreadable(const QString& uniqueId) const = 0;
  // Writes what changed; an error when a file cannot be written.
  virtual std::optional<PelluxError> save() = 0;
};
