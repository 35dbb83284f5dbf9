#pragma once

#include <QImage>
#include <optional>

#include "CardText.h"

// Reads the lines of text on a card image with Tesseract (Japanese and English, horizontal and
// vertical), after evening out the paper's tint and turning the card upright. Each thread keeps
// its own Tesseract instances, so cards are read in parallel. Empty when the image has no text
// the reader can find; the error tells why the reader could not run at all.
namespace CardOcr {
std::optional<CardText> read(const QImage& image, QString* error);
}
