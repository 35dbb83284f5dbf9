/*
 * Keeps a folder of .vcf files as an address book, one contact per file, and preserves what other
 * programs wrote there. Opening the book parses each file into a person, holding both the values
 * and the lines as they were read. Callers change persons in memory, mark the changed properties
 * and pass the person to addRecord; nothing reaches the disk before save. Saving merges those
 * changes into the file if it has changed since it was read, then writes it whole, reusing the
 * read line of a property that was not changed. Reading and writing therefore have to agree on
 * names, escaping and component positions.
 */
#include "export/VdirAddressBook.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <functional>

#include "base/AtomicFile.h"
#include "base/Localization.h"
#include "base/SystemLog.h"

namespace {

// The braces are left out and the letters raised because the result serves as a file name and as a
// parameter value, and is compared as plain text.
QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// ---- vCard text ----

// The lines of a vCard with folded lines joined (a line break followed by a space or tab).
QStringList unfoldedLines(const QByteArray& bytes) {
  // Joining drops just the one blank that marks the fold, so "NOTE:ab" followed by "  cd" gives
  // "NOTE:ab cd". Empty lines vanish, and a first line that starts with a blank is kept as a line,
  // having nothing to join.
  QStringList lines;
  for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if ((line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) && !lines.isEmpty())
      lines.last() += line.mid(1);
    else if (!line.isEmpty())
      lines.append(line);
  }
  return lines;
}

// A line folded at 75 bytes of UTF-8, never inside a character.
QByteArray folded(const QString& line) {
  // The limit counts bytes, not characters, so the text is encoded first. A line of 200 ASCII
  // characters is cut into 75, 74 and 51 bytes; with the leading space the later lines are 75 and
  // 52 long.
  const QByteArray bytes = line.toUtf8();
  QByteArray out;
  qsizetype start = 0, limit = 75;
  while (bytes.size() - start > limit) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If a two-byte character starts
    // at byte 74, byte 75 is such a byte, so the cut moves back to 74 and the whole character goes
    // to the next line.
    qsizetype end = start + limit;
    while (end > start && (uchar(bytes[end]) & 0xC0) == 0x80) --end;  // not inside a character
    out += bytes.mid(start, end - start) + "\r\n ";
    start = end;
    limit = 74;  // the continuation's leading space counts
  }
  return out + bytes.mid(start) + "\r\n";
}

QString escaped(QString text) {
  // Backslashes go first; done later, this step would double the ones the other replacements add.
  // Likewise "\r\n" goes before the single characters, or one line break would turn into two.
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char(','), QStringLiteral("\\,"));
  text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  text.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
  return text;
}

// A value split at the separator where it is not escaped, each part unescaped.
QStringList components(const QString& value, QChar separator) {
  // The list starts with one empty part, so an empty value gives one empty part and not an empty
  // list. With ';' as separator, "Doe\; Sons;Ann" gives "Doe; Sons" and "Ann".
  QStringList parts{QString()};
  for (qsizetype at = 0; at < value.size(); ++at) {
    const QChar c = value[at];
    // The character after a backslash is consumed here, so it can't act as a separator. A
    // backslash at the very end has nothing to escape and is kept as text.
    if (c == u'\\' && at + 1 < value.size()) {
      const QChar next = value[++at];
      parts.last() += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    } else if (c == separator) {
      parts.append(QString());
    } else {
      parts.last() += c;
    }
  }
  return parts;
}

// Text has no use for the null character, so splitting at it leaves the value in one piece and
// only the unescaping takes effect.
QString unescaped(const QString& value) { return components(value, QChar(0)).join(QString()); }

// One unfolded line taken apart. The value is still escaped, since only the reader of each
// property knows whether it is a list, plain text or a URI.
struct ContentLine {
  QString name;        // upper case, without a group prefix
  QString parameters;  // as written, each starting with ";"
  QString value;
};

// The value starts at the first colon outside double quotes. For item1.TEL;TYPE="a:b":123 the name
// is TEL, the parameters are ;TYPE="a:b" and the value is 123. A line without such a colon gives
// nothing.
std::optional<ContentLine> contentLine(const QString& line) {
  bool quoted = false;
  for (qsizetype at = 0; at < line.size(); ++at) {
    if (line[at] == u'"') quoted = !quoted;
    if (line[at] != u':' || quoted) continue;
    const QString head = line.left(at);
    const qsizetype semicolon = head.indexOf(QLatin1Char(';'));
    QString name = semicolon < 0 ? head : head.left(semicolon);
    // Without a dot lastIndexOf gives -1, so mid(0) keeps the whole name. Upper case lets all
    // later comparisons be exact.
    name = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
    return ContentLine{name, semicolon < 0 ? QString() : head.mid(semicolon), line.mid(at + 1)};
  }
  return std::nullopt;
}

// The parameters of a line as (name, value) pairs, names in upper case.
QList<std::pair<QString, QString>> parameterList(const QString& parameters) {
  QList<std::pair<QString, QString>> list;
  for (const QString& parameter : parameters.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype equals = parameter.indexOf(QLatin1Char('='));
    // A bare parameter, as vCard 2.1 writes it, counts as a type: ";HOME" and ";TYPE=HOME" give
    // the same pair. Other values keep their case, which matters for identifiers.
    list.append(equals < 0 ? std::pair{QStringLiteral("TYPE"), parameter.toUpper()}
                           : std::pair{parameter.left(equals).toUpper(), parameter.mid(equals + 1)});
  }
  return list;
}

// Collects types from repeated parameters and from comma lists alike: ";TYPE=work,voice;TYPE=pref"
// gives WORK, VOICE and PREF.
QStringList typesOf(const QString& parameters) {
  QStringList types;
  for (const auto& [name, value] : parameterList(parameters))
    if (name == QLatin1String("TYPE"))
      for (const QString& type : value.split(QLatin1Char(','))) types.append(type.toUpper().remove(QLatin1Char('"')));
  return types;
}

// ---- multi-value lines ----

struct MultiValueKind {
  // Ties a line name to the list in Person that holds its values. personOf and vCardOf both go
  // through this table, so a new kind of line is read and written back once it has an entry here
  // and its value form is handled in entryOf and entryLine.
  const char* name;
  MultiValue Person::*values;
  Person::Property property;
};
// The order here is also the order in which vCardOf writes the lists.
constexpr MultiValueKind kMultiValues[] = {{"TEL", &Person::phones, Person::Phones},
                                           {"EMAIL", &Person::emails, Person::Emails},
                                           {"URL", &Person::urls, Person::Urls},
                                           {"ADR", &Person::addresses, Person::Addresses}};

// The order of the tests decides when several types are given: WORK,FAX is a fax number because
// FAX is looked at before WORK. Types without a label of their own are joined, so HOME,VOICE
// becomes "home,voice", and no types give an empty label.
QString labelOf(const QString& name, const QStringList& types) {
  if (name == QLatin1String("TEL")) {
    if (types.contains(QLatin1String("FAX"))) return QLatin1String(kABPhoneWorkFAXLabel);
    if (types.contains(QLatin1String("CELL"))) return QLatin1String(kABPhoneMobileLabel);
  }
  if (name == QLatin1String("URL")) return QLatin1String(kABHomePageLabel);
  if (types.contains(QLatin1String("WORK"))) return QStringLiteral("work");
  return types.join(QLatin1Char(',')).toLower();
}

// The way back from labelOf, used only for lines made anew. Labels with a fixed meaning get their
// standard types; another label is written in upper case, so "home,voice" becomes
// ";TYPE=HOME,VOICE" and reads back as the same label.
QString typeParameterOf(const QString& name, const QString& label) {
  if (name == QLatin1String("URL")) return {};
  if (name == QLatin1String("TEL")) {
    if (label == QLatin1String(kABPhoneWorkFAXLabel)) return QStringLiteral(";TYPE=WORK,FAX");
    if (label == QLatin1String(kABPhoneMobileLabel)) return QStringLiteral(";TYPE=CELL");
    if (label == QLatin1String(kABPhoneWorkLabel)) return QStringLiteral(";TYPE=WORK,VOICE");
  }
  if (name == QLatin1String("EMAIL") && label == QLatin1String(kABEmailWorkLabel))
    return QStringLiteral(";TYPE=WORK,INTERNET");
  return label.isEmpty() ? QString() : QStringLiteral(";TYPE=") + label.toUpper();
}

// The line with the identifier parameter after its name and parameters (before the value).
QString withIdentifier(const QString& line, qsizetype valueStart, const QString& identifier) {
  // valueStart is the index of the value's first character, so the colon is right before it. In
  // "TEL;TYPE=CELL:123" it is 14, and the parameter goes in at 13, ahead of the colon.
  return line.left(valueStart - 1) + QStringLiteral(";X-QUILLORY-ID=") + identifier + line.mid(valueStart - 1);
}

// Builds an entry from the parsed line and its full text. The text is kept beside the value so
// that group prefixes, unknown parameters and address parts that are not read can be written back.
MultiValueEntry entryOf(const ContentLine& line, const QString& text) {
  MultiValueEntry entry;
  for (const auto& [name, value] : parameterList(line.parameters))
    if (name == QLatin1String("X-QUILLORY-ID")) entry.identifier = value;
  entry.label = labelOf(line.name, typesOf(line.parameters));
  if (line.name == QLatin1String("ADR")) {
    // The components of ADR have fixed places: the street is the third and the postal code the
    // sixth. Empty ones are left out of the map, and the rest are held only in writtenLine.
    const QStringList parts = components(line.value, u';');
    QVariantMap address;
    if (parts.size() > 5 && !parts[5].isEmpty()) address.insert(QLatin1String(kABAddressZIPKey), parts[5]);
    if (parts.size() > 2 && !parts[2].isEmpty()) address.insert(QLatin1String(kABAddressStreetKey), parts[2]);
    entry.value = address;
  } else if (line.name == QLatin1String("URL")) {
    entry.value = line.value;  // a URI, not escaped text
  } else {
    entry.value = unescaped(line.value);
  }
  entry.writtenLine = text;
  // A line another program wrote (or one whose identifier a sync tool dropped) gets an
  // identifier, added to it when the file is written again.
  if (entry.identifier.isEmpty()) {
    entry.identifiedOnRead = true;
    entry.identifier = newIdentifier();
    // The value is the tail of the text, so its start is counted from the end. Counting from the
    // parsed name would go wrong where a group prefix was dropped.
    entry.writtenLine = withIdentifier(text, text.size() - line.value.size(), entry.identifier);
  }
  return entry;
}

QString entryLine(const char* name, const MultiValueEntry& entry) {
  // The kept text wins over the values, so whoever changes an entry has to clear writtenLine, as
  // replaceValueAtIndex and adoptEntry do.
  if (!entry.writtenLine.isEmpty()) return entry.writtenLine;
  const QString identifier = QStringLiteral(";X-QUILLORY-ID=") + entry.identifier;
  QString value;
  if (qstrcmp(name, "ADR") == 0) {
    const QVariantMap address = entry.value.toMap();
    // The empty places keep street and postal code where entryOf looks for them: "1 Main St" and
    // "12345" give ";;1 Main St;;;12345;".
    value = QStringLiteral(";;") + escaped(address.value(QLatin1String(kABAddressStreetKey)).toString()) +
            QStringLiteral(";;;") + escaped(address.value(QLatin1String(kABAddressZIPKey)).toString()) +
            QLatin1Char(';');
  } else if (qstrcmp(name, "URL") == 0) {
    value = entry.value.toString();
    // URLs are written unescaped, as they are read, so a line break inside one would end the line
    // early and has to be removed.
    value.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  } else {
    value = escaped(entry.value.toString());
  }
  return QLatin1String(name) + typeParameterOf(QLatin1String(name), entry.label) + identifier + QLatin1Char(':') +
         value;
}

// The name a reader lists the person by: the name, else the organization (first for a company),
// else an e-mail address or a phone number.
QString displayNameOf(const Person& person) {
  // With only one of the two names present the join leaves a blank at one end, which trimmed()
  // removes; with neither, the result is empty and the next choice applies.
  const QString name =
      QStringList{person.lastName.value_or(QString()), person.firstName.value_or(QString())}.join(u' ').trimmed();
  const QString organization = person.organization.value_or(QString());
  if (person.showAsCompany && !organization.isEmpty()) return organization;
  if (!name.isEmpty()) return name;
  if (!organization.isEmpty()) return organization;
  for (const MultiValue* values : {&person.emails, &person.phones})
    for (const MultiValueEntry& entry : *values)
      if (!entry.value.toString().isEmpty()) return entry.value.toString();
  return localized(QStringLiteral("No name"));
}

// ---- merging ----

// The person as on disk, with what Quillory changed taken from its own.
Person merged(Person onDisk, const Person& own) {
  // The identifier comes from memory because the file may have no UID line, in which case the book
  // knows the person by the file's base name.
  onDisk.uniqueId = own.uniqueId;
  onDisk.changed = own.changed;  // these lines are written from the values, not as they were read
  // A changed property is taken over whole: one changed phone number brings the complete list from
  // memory and replaces the list on disk. Unchanged properties, and lines Quillory does not read,
  // stay as the other program left them.
  for (const Person::Property property : own.changed) {
    switch (property) {
      case Person::LastName:
        onDisk.lastName = own.lastName;
        break;
      case Person::FirstName:
        onDisk.firstName = own.firstName;
        break;
      case Person::LastNamePhonetic:
        onDisk.lastNamePhonetic = own.lastNamePhonetic;
        break;
      case Person::Organization:
        onDisk.organization = own.organization;
        break;
      case Person::Department:
        onDisk.department = own.department;
        break;
      case Person::JobTitle:
        onDisk.jobTitle = own.jobTitle;
        break;
      case Person::Note:
        onDisk.note = own.note;
        break;
      case Person::Phones:
        onDisk.phones = own.phones;
        break;
      case Person::Emails:
        onDisk.emails = own.emails;
        break;
      case Person::Urls:
        onDisk.urls = own.urls;
        break;
      case Person::Addresses:
        onDisk.addresses = own.addresses;
        break;
      case Person::Image:
        onDisk.image = own.image;
        break;
      case Person::ShowAsCompany:
        onDisk.showAsCompany = own.showAsCompany;
        break;
      case Person::Groups:
        // Groups are united instead of replaced, so memberships the other program added in the
        // meantime survive.
        for (const QString& group : own.groups)
          if (!onDisk.groups.contains(group)) onDisk.groups.append(group);
        break;
    }
  }
  return onDisk;
}

}  // namespace

// ---- the multi-value operations ----

std::optional<qsizetype> MultiValues::indexForIdentifier(const MultiValue& values, const QString& identifier) {
  for (qsizetype index = 0; index < values.size(); ++index)
    if (values[index].identifier == identifier) return index;
  return std::nullopt;
}

// The new entry has no written line, so entryLine makes one from its value and label. Only the
// list is changed here: the caller has to add the property to Person::changed, or addRecord will
// not mark the person for writing.
QString MultiValues::addValue(MultiValue& values, const QVariant& value, const QString& label) {
  MultiValueEntry entry;
  entry.value = value;
  entry.label = label;
  entry.identifier = newIdentifier();
  values.append(entry);
  return entry.identifier;
}

// Gives an identifier the caller already knows to an entry that got a makeshift one while being
// read. Label and value both have to match, and entries that came with their own identifier are
// passed over. Nothing is returned if none fits.
std::optional<qsizetype> MultiValues::adoptEntry(MultiValue& values, const QVariant& value, const QString& label,
                                                 const QString& identifier) {
  for (qsizetype index = 0; index < values.size(); ++index) {
    MultiValueEntry& entry = values[index];
    if (!entry.identifiedOnRead || entry.label != label || entry.value != value) continue;
    entry.identifier = identifier;
    // An adopted entry is no longer a candidate, so with two equal numbers a second call takes the
    // second one. The written line goes too, as it carries the makeshift identifier.
    entry.identifiedOnRead = false;
    entry.writtenLine.clear();
    return index;
  }
  return std::nullopt;
}

// The index has to be valid, for instance from indexForIdentifier. Identifier and label stay, so
// references to the entry still hold.
void MultiValues::replaceValueAtIndex(MultiValue& values, qsizetype index, const QVariant& value) {
  MultiValueEntry& entry = values[index];
  entry.value = value;
  entry.writtenLine.clear();
}

// ---- the book ----

QString VdirAddressBook::defaultFolder() {
  // The generic data location is shared by all of the user's applications, so the contacts are not
  // tied to Quillory's own data folder.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts/quillory");
}

std::unique_ptr<VdirAddressBook> VdirAddressBook::open(const QString& folder, QString* problem) {
  QDir directory(folder);
  // mkpath also creates missing parent folders, so a first start gets an empty book. Only a folder
  // that can't be made or read makes opening fail; single bad files are logged and passed over.
  if (!directory.mkpath(QStringLiteral(".")) || !directory.isReadable()) {
    *problem = folder;
    return nullptr;
  }
  std::unique_ptr<VdirAddressBook> book(new VdirAddressBook(directory.absolutePath()));
  // Only the folder's own files: a link could make Quillory write somewhere else.
  const QFileInfoList files =
      directory.entryInfoList({QStringLiteral("*.vcf")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
  // The set answers quickly whether a group is known, while groups_ keeps the order in which the
  // groups were first met.
  QSet<QString> groups;
  for (const QFileInfo& file : files) {
    const QString baseName = file.completeBaseName();
    // A contact file is a few kilobytes, a few hundred with a photo; a larger one is not read.
    constexpr qint64 kLargestContact = 16 << 20;
    QString error;
    // A file that is too large takes the same path as one that can't be read or parsed: all leave
    // person empty.
    const std::optional<QByteArray> bytes =
        file.size() <= kLargestContact ? readWholeFile(file.filePath(), &error) : std::nullopt;
    std::optional<Person> person = bytes ? personOf(*bytes) : std::nullopt;
    if (!person) {
      book->unreadable_.insert(baseName);  // left alone, and never made again
      systemLog(
          QStringLiteral("The contact file %1 cannot be read as a contact; it is left as it is.").arg(file.filePath()));
      continue;
    }
    // Without a UID line the base name stands in as the key; vCardOf then writes it as the UID.
    if (person->uniqueId.isEmpty()) person->uniqueId = baseName;
    const QString uniqueId = person->uniqueId;
    if (book->people_.contains(uniqueId)) {
      systemLog(QStringLiteral("The contact file %1 repeats the UID %2; only the first file is used.")
                    .arg(file.filePath(), uniqueId));
      continue;
    }
    for (const QString& group : std::as_const(person->groups))
      if (!groups.contains(group)) {
        groups.insert(group);
        book->groups_.append(group);
      }
    // The person is moved from here, which is why the UID was copied and the groups were gone
    // through before. The bytes are kept so that save can tell whether the file has changed.
    book->people_.insert(uniqueId, {std::make_shared<Person>(std::move(*person)), file.filePath(), *bytes});
    book->uniqueIdOfFile_.insert(baseName, uniqueId);
  }
  return book;
}

PersonRef VdirAddressBook::recordForUniqueId(const QString& uniqueId) {
  // The UID is tried first, then the file's base name. If abc.vcf holds the UID X1, both "X1" and
  // "abc" find the person.
  auto found = people_.constFind(uniqueId);
  if (found == people_.cend()) found = people_.constFind(uniqueIdOfFile_.value(uniqueId));
  return found == people_.cend() ? nullptr : found->person;
}

bool VdirAddressBook::addRecord(const PersonRef& person) {
  // An empty UID marks a person as new. The UID set here becomes both key and file name, and the
  // empty bytes show that no file has been read yet. A person with a UID that is not in the book
  // is refused.
  if (person->uniqueId.isEmpty()) {
    // A new person's file is named by a UID of Quillory's own making, never by one read elsewhere.
    person->uniqueId = newIdentifier();
    people_.insert(person->uniqueId,
                   {person, folder_ + QLatin1Char('/') + person->uniqueId + QStringLiteral(".vcf"), {}});
    changed_.insert(person->uniqueId);
    return true;
  }
  if (!people_.contains(person->uniqueId)) return false;
  // A person whose properties are as they were is not written again.
  if (!person->changed.isEmpty()) changed_.insert(person->uniqueId);
  return true;
}

// These files gave no usable UID, so the names held here are their base names. This lets a caller
// tell a contact that can't be read from one that does not exist.
bool VdirAddressBook::isUnreadable(const QString& uniqueId) const { return unreadable_.contains(uniqueId); }

QStringList VdirAddressBook::groups() const { return groups_; }

bool VdirAddressBook::addGroup(const QString& name) {
  // A group is stored only in the CATEGORIES lines of its members, so one without members is not
  // there when the folder is opened again.
  if (!groups_.contains(name)) groups_.append(name);
  return true;
}

void VdirAddressBook::addMember(const QString& group, Person& person) {
  if (person.groups.contains(group)) return;
  person.groups.append(group);
  person.changed.insert(Person::Groups);
  // A person without a UID is not in the book yet; addRecord marks it for writing when it is
  // added.
  if (!person.uniqueId.isEmpty()) changed_.insert(person.uniqueId);
}

std::optional<PelluxError> VdirAddressBook::save() {
  // The first failure ends the loop and leaves changed_ as it is, so a later call tries all of
  // these persons again, including those already written.
  for (const QString& uniqueId : std::as_const(changed_)) {
    Stored& stored = people_[uniqueId];
    Person toWrite = *stored.person;
    // Another program changed the file since it was read: its version, with Quillory's changes.
    QString unused;
    // Contents are compared, not times. If the file can't be read or no longer parses as a
    // contact, the person is written from memory alone.
    if (const std::optional<QByteArray> now = readWholeFile(stored.path, &unused); now && *now != stored.bytes)
      if (const std::optional<Person> onDisk = personOf(*now)) toWrite = merged(*onDisk, *stored.person);
    const QByteArray bytes = vCardOf(toWrite);
    if (const std::optional<QString> failure = writeFileAtomically(stored.path, bytes))
      return PelluxError::pelluxErrorWithFilePath(stored.path, std::nullopt, *failure);
    // Remembering what was written keeps the next save from taking Quillory's own output for
    // another program's change.
    stored.bytes = bytes;
    stored.person->changed.clear();
  }
  changed_.clear();
  return std::nullopt;
}

// ---- a person's file ----

std::optional<Person> VdirAddressBook::personOf(const QByteArray& vCard) {
  // Each line goes one of three ways: into a value, into writtenLines for reuse, or into
  // otherLines to be written back as it is. A line without a colon is dropped. Text that does not
  // begin with BEGIN:VCARD is not a contact.
  const QStringList lines = unfoldedLines(vCard);
  if (lines.isEmpty() || lines.first().compare(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  // The names are in upper case because contentLine makes them so. FN and SORT-STRING are kept as
  // lines only, and no value is taken from them.
  static const QStringList owned{
      QStringLiteral("N"),          QStringLiteral("FN"),         QStringLiteral("ORG"),
      QStringLiteral("TITLE"),      QStringLiteral("NOTE"),       QStringLiteral("PHOTO"),
      QStringLiteral("X-ABSHOWAS"), QStringLiteral("CATEGORIES"), QStringLiteral("X-PHONETIC-LAST-NAME"),
      QStringLiteral("SORT-STRING")};
  Person person;
  QSet<QString> groups;
  for (const QString& text : lines) {
    const std::optional<ContentLine> line = contentLine(text);
    if (!line) continue;
    const QString& name = line->name;
    const auto multi = std::find_if(std::begin(kMultiValues), std::end(kMultiValues),
                                    [&name](const MultiValueKind& kind) { return name == QLatin1String(kind.name); });
    if (multi != std::end(kMultiValues)) {
      (person.*(multi->values)).append(entryOf(*line, text));
      continue;
    }
    if (name == QLatin1String("UID")) {
      person.uniqueId = unescaped(line->value);
      continue;
    }
    // The first line of each property Quillory owns is read; another of the same name is kept as
    // another program's.
    if (!owned.contains(name) || person.writtenLines.contains(name)) {
      // These three are left out because vCardOf writes its own; kept, they would appear twice.
      if (name != QLatin1String("BEGIN") && name != QLatin1String("END") && name != QLatin1String("VERSION"))
        person.otherLines.append(text);
      continue;
    }
    person.writtenLines.insert(name, text);
    if (name == QLatin1String("N")) {
      const QStringList parts = components(line->value, u';');
      // value() gives an empty string for a missing component, so a short N line still sets both
      // names.
      person.lastName = parts.value(0);
      person.firstName = parts.value(1);
    } else if (name == QLatin1String("X-PHONETIC-LAST-NAME")) {
      person.lastNamePhonetic = unescaped(line->value);
    } else if (name == QLatin1String("ORG")) {
      const QStringList parts = components(line->value, u';');
      person.organization = parts.value(0);
      // "ORG:Acme" has no department while "ORG:Acme;" has an empty one; vCardOf keeps the two
      // apart in the same way.
      if (parts.size() > 1) person.department = parts.value(1);
    } else if (name == QLatin1String("TITLE")) {
      person.jobTitle = unescaped(line->value);
    } else if (name == QLatin1String("NOTE")) {
      person.note = unescaped(line->value);
    } else if (name == QLatin1String("PHOTO")) {
      // Only an embedded image is read as one; a link or another form stays as it was written.
      const QStringList encodings{QStringLiteral("B"), QStringLiteral("BASE64")};
      for (const auto& [parameter, value] : parameterList(line->parameters))
        if (parameter == QLatin1String("ENCODING") && encodings.contains(value.toUpper()))
          person.image = QByteArray::fromBase64(line->value.toLatin1());
    } else if (name == QLatin1String("X-ABSHOWAS")) {
      person.showAsCompany = line->value.trimmed().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0;
    } else if (name == QLatin1String("CATEGORIES")) {
      // Only unescaped commas separate groups, so "Friends\, old,Work" gives "Friends, old" and
      // "Work". Repeated names count once.
      for (const QString& group : components(line->value, u','))
        if (!group.isEmpty() && !groups.contains(group)) {
          groups.insert(group);
          person.groups.append(group);
        }
    }
  }
  return person;
}

QByteArray VdirAddressBook::vCardOf(const Person& person) {
  // A property's line as it was read while Quillory has not changed the property, else made anew.
  const auto line = [&person](const char* name, std::initializer_list<Person::Property> properties,
                              const std::function<QString()>& make) -> QString {
    // One changed property among those given is enough to make the line anew: FN depends on four,
    // so a new organization also renews the display name.
    const bool changed = std::any_of(properties.begin(), properties.end(),
                                     [&person](Person::Property p) { return person.changed.contains(p); });
    const auto written = person.writtenLines.constFind(QLatin1String(name));
    return !changed && written != person.writtenLines.cend() ? *written : make();
  };
  QStringList lines;
  lines << QStringLiteral("BEGIN:VCARD") << QStringLiteral("VERSION:3.0")
        << QStringLiteral("UID:") + escaped(person.uniqueId);
  // FN is always written, so that every reader can list the contact.
  lines << line("FN", {Person::LastName, Person::FirstName, Person::Organization, Person::ShowAsCompany},
                [&person] { return QStringLiteral("FN:") + escaped(displayNameOf(person)); });
  if (person.lastName || person.firstName)
    lines << line("N", {Person::LastName, Person::FirstName}, [&person] {
      return QStringLiteral("N:") + escaped(person.lastName.value_or(QString())) + QLatin1Char(';') +
             escaped(person.firstName.value_or(QString())) + QStringLiteral(";;;");
    });
  if (person.lastNamePhonetic) {
    lines << line("X-PHONETIC-LAST-NAME", {Person::LastNamePhonetic},
                  [&person] { return QStringLiteral("X-PHONETIC-LAST-NAME:") + escaped(*person.lastNamePhonetic); });
    // The phonetic name is written a second time under the standard name, for readers that don't
    // know the X- property.
    lines << line("SORT-STRING", {Person::LastNamePhonetic},
                  [&person] { return QStringLiteral("SORT-STRING:") + escaped(*person.lastNamePhonetic); });
  } else if (person.writtenLines.contains(QStringLiteral("SORT-STRING"))) {
    // Without a phonetic name, a SORT-STRING from another program is passed on untouched, as
    // personOf does not take it for one.
    lines << person.writtenLines.value(QStringLiteral("SORT-STRING"));
  }
  if (person.organization || person.department)
    lines << line("ORG", {Person::Organization, Person::Department}, [&person] {
      return QStringLiteral("ORG:") + escaped(person.organization.value_or(QString())) +
             (person.department ? QLatin1Char(';') + escaped(*person.department) : QString());
    });
  if (person.jobTitle)
    lines << line("TITLE", {Person::JobTitle},
                  [&person] { return QStringLiteral("TITLE:") + escaped(*person.jobTitle); });
  if (person.note)
    lines << line("NOTE", {Person::Note}, [&person] { return QStringLiteral("NOTE:") + escaped(*person.note); });
  for (const MultiValueKind& kind : kMultiValues)
    for (const MultiValueEntry& entry : person.*(kind.values)) lines << entryLine(kind.name, entry);
  // This holds for an embedded image as well as for a link: until the image is changed, the PHOTO
  // line goes back as read, without being encoded again.
  const bool linkedPhoto =
      person.writtenLines.contains(QStringLiteral("PHOTO")) && !person.changed.contains(Person::Image);
  if (linkedPhoto)
    lines << person.writtenLines.value(QStringLiteral("PHOTO"));
  else if (person.image && !person.image->isEmpty())
    lines << QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + QString::fromLatin1(person.image->toBase64());
  if (person.showAsCompany || person.writtenLines.contains(QStringLiteral("X-ABSHOWAS")))
    lines << line("X-ABSHOWAS", {Person::ShowAsCompany}, [] { return QStringLiteral("X-ABShowAs:COMPANY"); });
  if (!person.groups.isEmpty())
    lines << line("CATEGORIES", {Person::Groups}, [&person] {
      QStringList names;
      // Each name is escaped before joining, so the commas between names stay bare and personOf
      // can split there again.
      for (const QString& group : person.groups) names << escaped(group);
      return QStringLiteral("CATEGORIES:") + names.join(QLatin1Char(','));
    });
  lines << person.otherLines << QStringLiteral("END:VCARD");
  QByteArray bytes;
  // Folding comes last and covers reused lines too, since they were stored unfolded; a file folded
  // differently by another program gets uniform folds.
  for (const QString& text : lines) bytes += folded(text);
  return bytes;
}
