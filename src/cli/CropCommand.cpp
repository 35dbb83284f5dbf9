/*
 * Reads a whole bitmap into memory, has cropbitmap shrink it in place, and writes the result to a
 * second file. The output is written only after a successful crop, and the exit status tells the
 * kinds of refusal apart.
 */
#include "cli/CropCommand.h"

#include <QFile>
#include <QtEndian>

#include "base/AtomicFile.h"
#include "cli/CliCommand.h"
#include "cropbitmap/cropbitmap.h"

namespace {

constexpr int kNotABitmap = 2;
constexpr int kTooMuchBlackArea = 3;

// Width and height are the little-endian 32-bit fields at offsets 18 and 22 of a BMP header. The
// bitmap must hold at least 26 bytes, so this is called only once cropbitmap has accepted the
// data.
QString sizeText(const QByteArray& bitmap) {
  const auto* bytes = reinterpret_cast<const uchar*>(bitmap.constData());
  return QStringLiteral("%1 × %2")
      .arg(qFromLittleEndian<qint32>(bytes + 18))
      .arg(qFromLittleEndian<qint32>(bytes + 22));
}

}  // namespace

int runCropCommand(const QStringList& arguments) {
  if (arguments.size() != 2) {
    Cli::error(QStringLiteral("usage: quillory-cli crop IN.bmp OUT.bmp"));
    return Cli::kUsage;
  }
  QFile in(arguments[0]);
  if (!in.open(QIODevice::ReadOnly)) {
    Cli::error(QStringLiteral("%1: %2").arg(arguments[0], in.errorString()));
    return Cli::kFailure;
  }
  QByteArray bitmap = in.readAll();
  // The copy shares its bytes until the data() call below detaches bitmap, so it keeps the scan as
  // read for the comparison and the old size.
  const QByteArray original = bitmap;
  size_t length = size_t(bitmap.size());
  switch (cropbitmap(reinterpret_cast<unsigned char*>(bitmap.data()), &length)) {
    case 1:
      Cli::out(QStringLiteral("%1: too much black area for a card; not cropped.").arg(arguments[0]));
      return kTooMuchBlackArea;
    case 0:
      break;
    default:
      Cli::error(QStringLiteral("%1: not an uncompressed bottom-up 8-bit bitmap.").arg(arguments[0]));
      return kNotABitmap;
  }
  bitmap.truncate(qsizetype(length));
  if (const std::optional<QString> failure = writeFileAtomically(arguments[1], bitmap)) {
    Cli::error(*failure);
    return Cli::kFailure;
  }
  if (bitmap == original)
    Cli::out(
        QStringLiteral("%1: the card fills the scan (%2); written unchanged.").arg(arguments[0], sizeText(bitmap)));
  else
    Cli::out(QStringLiteral("%1: cropped from %2 to %3.").arg(arguments[0], sizeText(original), sizeText(bitmap)));
  return Cli::kSuccess;
}
