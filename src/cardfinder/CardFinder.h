#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <array>
#include <vector>

// Finding business cards in photos, flatbed pages and uncropped scans: every card in the picture,
// its outline, and the card straightened to its true shape at about 400 dpi with the light evened
// out. A picture that already is just a card comes out as it is, apart from the light.
namespace CardFinder {

struct Card {
  // In the upright picture's pixels (after the camera's EXIF orientation), as the card faces:
  // top-left, top-right, bottom-right, bottom-left.
  std::array<QPointF, 4> corners;
  QImage image;  // the straightened card, upright
  // The picture itself is the card, upright as stored: whoever keeps the card may keep the picture's
  // own bytes instead of the image (which differs only by its evened light).
  bool wholePicture = false;
};

struct Found {
  std::vector<Card> cards;  // in reading order of the picture: top to bottom, left to right
  QString problem;          // why the picture could not be read; empty when it was, even without a card
  bool tooLarge = false;    // refused for its size
  bool read() const { return problem.isEmpty(); }
};

// Which way the straightened cards face: turned to read upright (by what their print says), or as
// they lie in the picture, their top the side nearest the picture's top, for a reader that finds
// the card's orientation itself.
enum class Facing { upright, asPictured };

// Works on a reduced copy to find the outlines and reads each card from the full picture, so that
// memory follows the cards' size rather than the picture's (for JPEG, which most photos are).
Found findCards(const QByteArray& bytes, Facing facing = Facing::upright);

// The cards found in the picture's bytes, each as JPEG of the quality: a picture that is the card
// is kept as its own bytes, the others are encoded from their straightened images.
std::vector<QByteArray> jpegsOf(const Found& found, const QByteArray& bytes, int quality);

}  // namespace CardFinder
