/*
 * Recognises HEIF bytes and reads their size or pixels through libheif. size and decode each parse
 * the bytes anew through primaryOf, so neither depends on the other having run. The libheif
 * objects are held by unique_ptr and freed on each way out, and what reaches the caller is plain
 * Qt data.
 */
#include "imagefile/HeifImage.h"

#include <libheif/heif.h>

#include <memory>

#include "base/Format.h"
#include "base/Localization.h"

namespace HeifImage {

namespace {

struct Release {
  void operator()(heif_context* context) const { heif_context_free(context); }
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
  void operator()(const heif_image* image) const { heif_image_release(image); }
};

// The file's primary picture; none, with the reason, when the bytes are no HEIF libheif reads.
struct Primary {
  // Members are destroyed in reverse order, so the handle is released before its context.
  std::unique_ptr<heif_context, Release> context;
  std::unique_ptr<const heif_image_handle, Release> handle;
};
std::optional<Primary> primaryOf(const QByteArray& bytes, QString* problem) {
  Primary primary{std::unique_ptr<heif_context, Release>(heif_context_alloc()), nullptr};
  // libheif reads straight from the caller's bytes here, so they must stay alive and unchanged as
  // long as the Primary is in use.
  heif_error error = heif_context_read_from_memory_without_copy(primary.context.get(), bytes.constData(),
                                                                size_t(bytes.size()), nullptr);
  heif_image_handle* handle = nullptr;
  if (error.code == heif_error_Ok) error = heif_context_get_primary_image_handle(primary.context.get(), &handle);
  // Still null when an earlier step failed, and a null pointer is never passed to Release.
  primary.handle.reset(handle);
  if (error.code == heif_error_Ok) return primary;
  *problem = formatted(localized("It is a HEIC photo that could not be read: %@"), QString::fromUtf8(error.message));
  return std::nullopt;
}

}  // namespace

// A HEIF file starts with a 4-byte box length, then "ftyp", then the 4-byte main brand, hence the
// minimum of 12 bytes. Only that main brand is compared; the list of compatible brands after it is
// not looked at.
bool isHeif(const QByteArray& bytes) {
  if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return false;
  static const QByteArrayList brands{"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
  return brands.contains(bytes.mid(8, 4));
}

// Asks for an HEVC decoder first, so that a system without one gives a clear reason before any
// parsing. The size comes from the picture's handle; no pixels are decoded.
std::optional<QSize> size(const QByteArray& bytes, QString* problem) {
  if (!heif_have_decoder_for_format(heif_compression_HEVC)) {
    *problem = localized("It is a HEIC photo, and this system has no decoder for them.");
    return std::nullopt;
  }
  const std::optional<Primary> primary = primaryOf(bytes, problem);
  if (!primary) return std::nullopt;
  return QSize(heif_image_handle_get_width(primary->handle.get()), heif_image_handle_get_height(primary->handle.get()));
}

QImage decode(const QByteArray& bytes, QString* problem) {
  const std::optional<Primary> primary = primaryOf(bytes, problem);
  if (!primary) return QImage();
  heif_image* decoded = nullptr;
  const heif_error error =
      heif_decode_image(primary->handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  // Takes ownership before the error check, so both ways out release the image.
  const std::unique_ptr<const heif_image, Release> image(decoded);
  if (error.code != heif_error_Ok) {
    *problem = formatted(localized("It is a HEIC photo that could not be read: %@"), QString::fromUtf8(error.message));
    return QImage();
  }
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  // Rows may be padded: 101 pixels need 303 bytes, but the stride can be larger, so it is passed
  // on. This QImage only borrows libheif's memory, and copy() gives the caller pixels that outlive
  // the release of the image.
  return QImage(pixels, width, height, stride, QImage::Format_RGB888).copy();
}

}  // namespace HeifImage
