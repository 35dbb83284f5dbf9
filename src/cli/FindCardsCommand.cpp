/*
 * Looks for cards in each picture named, reports their corners or their number, and with an output
 * folder also writes each card as a JPEG. The arguments are parsed and the folder is made before
 * the first picture is opened. Each picture is then handled on its own and yields one report, as a
 * JSON line or as text, whether it succeeds or fails. A failure is remembered for the exit status
 * but does not stop the pictures after it.
 */
#include "cli/FindCardsCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/AtomicFile.h"
#include "cardfinder/CardFinder.h"
#include "cli/CliCommand.h"
#include "imagefile/ImageFile.h"

namespace {

constexpr int kCardQuality = 92;

struct Options {
  bool json = false;
  QString outDir;  // empty: no images written
  QStringList images;
};

// Options and pictures may be mixed in any order. A final --out without a folder falls through to
// the test for unknown options and is refused, as is a command line without pictures.
std::optional<Options> parse(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--json"))
      options.json = true;
    else if (arguments[i] == QLatin1String("--out") && i + 1 < arguments.size())
      options.outDir = arguments[++i];
    else if (arguments[i].startsWith(QLatin1String("--")))
      return std::nullopt;
    else
      options.images << arguments[i];
  }
  if (options.images.isEmpty()) return std::nullopt;
  return options;
}

QJsonArray cornersOf(const CardFinder::Card& card) {
  QJsonArray corners;
  // Coordinates are rounded to tenths of a pixel: 12.345 becomes 123.45, then 123, then 12.3.
  for (const QPointF& p : card.corners)
    corners.append(QJsonArray{std::round(p.x() * 10) / 10, std::round(p.y() * 10) / 10});
  return corners;
}

// Writes the card's image beside the others from the same picture; the path, or the error.
std::optional<QString> writeCard(const CardFinder::Card& card, const QString& path, QString* error) {
  const std::optional<QByteArray> jpeg = ImageFile::jpegOf(card.image, kCardQuality);
  if (!jpeg) {
    *error = QStringLiteral("%1: the card could not be encoded as JPEG").arg(path);
    return std::nullopt;
  }
  if (const std::optional<QString> failure = writeFileAtomically(path, *jpeg)) {
    *error = *failure;
    return std::nullopt;
  }
  return path;
}

// Finds the cards in one picture and reports them; false when the picture could not be read or a
// card not written.
bool findIn(const QString& imagePath, const Options& options) {
  QJsonObject line{{QStringLiteral("file"), imagePath}};
  // With --json the problem goes to standard output inside the picture's own object, so a reader
  // of the output still gets one line per picture. The false it returns lets callers report and
  // leave in one statement.
  const auto fail = [&](const QString& problem) {
    if (options.json) {
      line.insert(QStringLiteral("error"), problem);
      Cli::out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    } else {
      Cli::error(QStringLiteral("%1: %2").arg(imagePath, problem));
    }
    return false;
  };
  QFile file(imagePath);
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  const CardFinder::Found found = CardFinder::findCards(file.readAll());
  // A picture that was read but shows no card is not a failure; it goes on to an empty list and
  // returns true.
  if (!found.read()) return fail(found.problem);
  QJsonArray cards;
  QStringList written;
  for (size_t i = 0; i < found.cards.size(); ++i) {
    QJsonObject card{{QStringLiteral("corners"), cornersOf(found.cards[i])}};
    if (!options.outDir.isEmpty()) {
      // Numbering starts at 1, and only the last suffix is dropped: two cards in "desk.may.png"
      // become "desk.may-1.jpg" and "desk.may-2.jpg".
      const QString path =
          QDir(options.outDir)
              .filePath(QStringLiteral("%1-%2.jpg").arg(QFileInfo(imagePath).completeBaseName()).arg(i + 1));
      QString error;
      // Leaves at the first card that cannot be written. Images written before it stay in the
      // folder, but the report then holds only the error.
      if (!writeCard(found.cards[i], path, &error)) return fail(error);
      card.insert(QStringLiteral("image"), path);
      written << path;
    }
    cards.append(card);
  }
  line.insert(QStringLiteral("cards"), cards);
  if (options.json)
    Cli::out(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
  else if (found.cards.empty())
    Cli::out(QStringLiteral("%1: no card found").arg(imagePath));
  else
    Cli::out(QStringLiteral("%1: %2 %3%4")
                 .arg(imagePath)
                 .arg(found.cards.size())
                 .arg(found.cards.size() == 1 ? QStringLiteral("card") : QStringLiteral("cards"),
                      written.isEmpty() ? QString() : QStringLiteral(": ") + written.join(QStringLiteral(", "))));
  return true;
}

}  // namespace

int runFindCardsCommand(const QStringList& arguments) {
  const std::optional<Options> options = parse(arguments);
  if (!options) {
    Cli::error(QStringLiteral("usage: quillory-cli find-cards [--json] [--out DIR] IMAGE..."));
    return Cli::kUsage;
  }
  if (!options->outDir.isEmpty() && !QDir().mkpath(options->outDir)) {
    Cli::error(QStringLiteral("%1: the folder could not be made").arg(options->outDir));
    return Cli::kFailure;
  }
  bool everyFileRead = true;
  // findIn stands on the left of the && so that it runs even after an earlier failure; the other
  // way round, the first bad picture would skip the rest.
  for (const QString& image : options->images) everyFileRead = findIn(image, *options) && everyFileRead;
  return everyFileRead ? Cli::kSuccess : Cli::kFailure;
}
