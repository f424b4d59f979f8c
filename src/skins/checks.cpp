#include "skins/checks.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "base/file_error.h"
#include "imaging/vips.h"
#include "platform/uuid.h"

namespace quarn::skins {

namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr const char* kCorrupt = "El archivo PNG está corrupto o no es una imagen válida.";

// A failure of the decoder itself rather than of the picture comes back as an exception, so that
// the caller words it.
struct DecoderFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool is_skin_size(int width, int height) {
  return width == 64 && (height == 32 || height == 64);
}

std::string size_refusal(int width, int height) {
  return "Dimensiones inválidas (" + std::to_string(width) + "x" + std::to_string(height) +
         "). Minecraft requiere 64x64 o 64x32 píxeles.";
}

// Reads the header and refuses a size other than a skin's before any row is decoded: a small file
// can declare a picture whose rows take seconds to decode. Then decodes every row, so that damaged
// data anywhere in it is found, from the top in bands of some 65,000 pixels in this thread: memory
// stays small, and no decoder error is lost between threads.
Result<SkinSize> decode_png(std::string_view bytes) {
  if (auto started = imaging::start_vips(); !started) throw DecoderFailure(started.error());
  imaging::ImageRef image;
  if (imaging::vips().pngload_buffer(const_cast<char*>(bytes.data()), bytes.size(), image.out(), "access",
                                     VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr)) {
    imaging::take_vips_error();
    return fail(kCorrupt);
  }
  const int width = imaging::vips().image_get_width(image.get());
  const int height = imaging::vips().image_get_height(image.get());
  if (!is_skin_size(width, height)) return fail(size_refusal(width, height));
  VipsRegion* region = imaging::vips().region_new(image.get());
  if (!region) throw DecoderFailure(imaging::take_vips_error());
  const int band = std::max(1, (1 << 16) / std::max(1, width));
  bool damaged = false;
  for (int top = 0; top < height && !damaged; top += band) {
    VipsRect rows{0, top, width, std::min(band, height - top)};
    damaged = imaging::vips().region_prepare(region, &rows) != 0;
  }
  g_object_unref(region);
  if (damaged) {
    imaging::take_vips_error();
    return fail(kCorrupt);
  }
  return SkinSize{width, height};
}

}  // namespace

Result<std::string> validate_skin_id(std::string_view id) {
  auto canonical = platform::canonical_uuid(id);
  if (!canonical) return fail("Identificador de skin inválido.");
  if (*canonical != id) return fail("Formato de UUID de skin inválido.");
  return std::move(*canonical);
}

Result<std::string> validate_skin_model(std::string_view model) {
  if (model != "classic" && model != "slim") return fail("Modelo de skin inválido (usa 'classic' o 'slim').");
  return std::string(model);
}

Result<SkinSize> validate_skin_png(std::string_view bytes, std::string_view decoder_context) {
  if (bytes.empty() || bytes.size() > kMaxSkinBytes) return fail(std::string(kSkinSizeRefusal));
  if (bytes.size() < 24 || bytes.substr(0, kPngSignature.size()) != kPngSignature)
    return fail("El archivo seleccionado no es una imagen PNG válida.");
  Result<SkinSize> size = fail(kCorrupt);
  try {
    size = decode_png(bytes);
  } catch (const DecoderFailure& e) {
    return fail(std::string(decoder_context) + e.what());
  } catch (const std::exception& e) {
    return fail(std::string(decoder_context) + thrown_error_text(e));
  }
  return size;
}

}  // namespace quarn::skins
