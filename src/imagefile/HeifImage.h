#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// HEIF pictures (the HEIC photos many phones save), which Qt does not read here: through libheif,
// with the picture's own turn and mirroring applied.
namespace HeifImage {

// Whether the bytes are a HEIF container, by the brand its first box declares.
bool isHeif(const QByteArray& bytes);

// The picture's size, upright; none, with the reason, when it cannot be read.
std::optional<QSize> size(const QByteArray& bytes, QString* problem);

// The picture, upright, as 8-bit RGB; null, with the reason, when it cannot be decoded.
QImage decode(const QByteArray& bytes, QString* problem);

}  // namespace HeifImage
