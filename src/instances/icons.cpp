#include "instances/icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/file_error.h"
#include "base/log.h"
#include "imaging/vips.h"
#include "instances/edit.h"
#include "instances/hosts.h"
#include "instances/launcher_files.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "platform/atomic_file.h"
#include "security/fetch.h"

namespace quarn::instances {

namespace {

constexpr const char* kInvalidFormat = "Formato de imagen no válido. Usa PNG, JPG o WebP.";
constexpr const char* kProcessing = "No se pudo procesar la imagen de icono: ";

using imaging::ImageRef;
using imaging::take_vips_error;

Result<void> ensure_vips() {
  auto started = imaging::start_vips();
  if (!started) return fail(std::string(kProcessing) + started.error());
  return {};
}

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Source positions and weights of one output pixel along one axis.
struct Taps {
  int first = 0;  // index into the window
  std::vector<double> weights;
};

// For an enlargement by `scale`: the taps of the 128 output pixels starting at output index
// `offset` (pixel centres map back as (o + 0.5) / scale - 0.5).
std::vector<Taps> axis_taps(double scale, int offset) {
  std::vector<Taps> all(kIconSize);
  for (int o = 0; o < kIconSize; ++o) {
    const double centre = (o + offset + 0.5) / scale - 0.5;
    const int base = static_cast<int>(std::floor(centre));
    Taps t;
    t.first = base - 2;
    double sum = 0;
    for (int k = base - 2; k <= base + 3; ++k) {
      double w = lanczos3(centre - k);
      t.weights.push_back(w);
      sum += w;
    }
    for (double& w : t.weights) w /= sum;
    all[o] = std::move(t);
  }
  return all;
}

// The first and last source index that the output pixels [offset, offset+128) reach.
std::pair<int, int> axis_window(double scale, int offset, int length) {
  int lo = static_cast<int>(std::floor((offset + 0.5) / scale - 0.5)) - 2;
  int hi = static_cast<int>(std::floor((offset + kIconSize - 0.5) / scale - 0.5)) + 3;
  return {std::clamp(lo, 0, length - 1), std::clamp(hi, 0, length - 1)};
}

template <class Pixel>
std::vector<Pixel> enlarge(const Pixel* src, int win_w, int win_h, int bands, double scale, int left, int top,
                           int width, int height, int x0, int y0) {
  auto xs = axis_taps(scale, left);
  auto ys = axis_taps(scale, top);
  // Edge pixels repeat beyond the picture; indices become window-relative.
  auto at_x = [&](int k) { return std::clamp(k, 0, width - 1) - x0; };
  auto at_y = [&](int k) { return std::clamp(k, 0, height - 1) - y0; };
  // Horizontal pass over every window row, then the vertical pass.
  std::vector<double> rows(static_cast<std::size_t>(win_h) * kIconSize * bands);
  for (int y = 0; y < win_h; ++y) {
    for (int ox = 0; ox < kIconSize; ++ox) {
      const Taps& t = xs[ox];
      for (int b = 0; b < bands; ++b) {
        double acc = 0;
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
          int sx = at_x(t.first + static_cast<int>(k));
          acc += t.weights[k] * src[(static_cast<std::size_t>(y) * win_w + sx) * bands + b];
        }
        rows[(static_cast<std::size_t>(y) * kIconSize + ox) * bands + b] = acc;
      }
    }
  }
  constexpr double max_value = static_cast<double>(std::numeric_limits<Pixel>::max());
  std::vector<Pixel> out(static_cast<std::size_t>(kIconSize) * kIconSize * bands);
  for (int oy = 0; oy < kIconSize; ++oy) {
    const Taps& t = ys[oy];
    for (int ox = 0; ox < kIconSize; ++ox) {
      for (int b = 0; b < bands; ++b) {
        double acc = 0;
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
          int sy = at_y(t.first + static_cast<int>(k));
          acc += t.weights[k] * rows[(static_cast<std::size_t>(sy) * kIconSize + ox) * bands + b];
        }
        out[(static_cast<std::size_t>(oy) * kIconSize + ox) * bands + b] =
            static_cast<Pixel>(std::clamp(std::round(acc), 0.0, max_value));
      }
    }
  }
  return out;
}

// Copies the rectangle `want` out of `image`. A sequentially decoded picture is walked from its
// first row in bands of some 65,000 pixels: asking libvips for rows deep in a tall picture
// directly, or through an extracted area, makes it step through the rows above in pieces at a
// cost that grows with the square of the height. Damaged data fails here, as it is decoded.
Result<std::vector<unsigned char>> read_area(VipsImage* image, const VipsRect& want) {
  constexpr int kBandPixels = 1 << 16;
  const auto pixel_bytes = static_cast<std::size_t>(imaging::pixel_bytes(image));
  const std::size_t row_bytes = pixel_bytes * static_cast<std::size_t>(want.width);
  std::vector<unsigned char> out(row_bytes * static_cast<std::size_t>(want.height));
  VipsRegion* region = imaging::vips().region_new(image);
  if (!region) return fail(std::string(kProcessing) + take_vips_error());
  const int band = std::max(1, kBandPixels / want.width);
  const int end = want.top + want.height;
  for (int top = 0; top < end; top += band) {
    VipsRect rows{want.left, top, want.width, std::min(band, end - top)};
    if (imaging::vips().region_prepare(region, &rows)) {
      g_object_unref(region);
      take_vips_error();
      return fail(kInvalidFormat);
    }
    for (int y = std::max(top, want.top); y < top + rows.height; ++y)
      std::memcpy(out.data() + static_cast<std::size_t>(y - want.top) * row_bytes,
                  imaging::region_address(region, want.left, y), row_bytes);
  }
  g_object_unref(region);
  return out;
}

// A picture made of the given pixels, with the bands, sample format and colour interpretation
// of `like`.
Result<void> image_from_pixels(const std::vector<unsigned char>& pixels, int width, int height,
                               VipsImage* like, ImageRef& result) {
  ImageRef plain;
  *plain.out() = imaging::vips().image_new_from_memory_copy(pixels.data(), pixels.size(), width, height,
                                                            imaging::vips().image_get_bands(like),
                                                            imaging::vips().image_get_format(like));
  if (!plain.get()) return fail(std::string(kProcessing) + take_vips_error());
  if (imaging::vips().copy(plain.get(), result.out(), "interpretation",
                           imaging::vips().image_get_interpretation(like), nullptr))
    return fail(std::string(kProcessing) + take_vips_error());
  return {};
}

// Enlarging: libvips enlarges only with bicubic-type interpolators, so the three-lobe Lanczos
// filter is applied here. Only the source window that feeds the centred square is decoded, so a
// 1x65535 picture never becomes a billion-pixel image.
Result<void> enlarge_into(VipsImage* in, double scale, int scaled_w, int scaled_h, ImageRef& result) {
  const int width = imaging::vips().image_get_width(in), height = imaging::vips().image_get_height(in);
  const int bands = imaging::vips().image_get_bands(in);
  const VipsBandFormat format = imaging::vips().image_get_format(in);
  const int left = scaled_w >= scaled_h ? (scaled_w - kIconSize) / 2 : 0;
  const int top = scaled_w >= scaled_h ? 0 : (scaled_h - kIconSize) / 2;
  auto [x0, x1] = axis_window(scale, left, width);
  auto [y0, y1] = axis_window(scale, top, height);
  const int win_w = x1 - x0 + 1, win_h = y1 - y0 + 1;

  auto window = read_area(in, VipsRect{x0, y0, win_w, win_h});
  if (!window) return window.take_error();
  const void* raw = window->data();
  std::vector<unsigned char> pixels;
  if (format == VIPS_FORMAT_USHORT) {
    auto out = enlarge(static_cast<const std::uint16_t*>(raw), win_w, win_h, bands, scale, left, top, width,
                       height, x0, y0);
    pixels.assign(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<unsigned char*>(out.data()) + out.size() * sizeof(std::uint16_t));
  } else {
    auto out = enlarge(static_cast<const std::uint8_t*>(raw), win_w, win_h, bands, scale, left, top, width,
                       height, x0, y0);
    pixels.assign(out.begin(), out.end());
  }
  return image_from_pixels(pixels, kIconSize, kIconSize, in, result);
}

Result<std::string> encode(std::string_view bytes, std::uint64_t max_pixels) {
  if (bytes.empty() || bytes.size() > kMaxIconSourceBytes)
    return fail("La imagen de icono supera el límite permitido (4 MB).");
  auto format = imaging::sniff_image_format(bytes);
  if (!format) return fail(kInvalidFormat);
  QUARN_CHECK(ensure_vips());

  ImageRef decoded;
  if (imaging::load_image_sequential(*format, bytes, decoded.out())) {
    take_vips_error();
    return fail(kInvalidFormat);
  }
  const int width = imaging::vips().image_get_width(decoded.get()),
            height = imaging::vips().image_get_height(decoded.get());
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > max_pixels)
    return fail(kInvalidFormat);

  // Work on 8- or 16-bit RGB or grey, as the picture came (CMYK JPEGs become RGB).
  VipsImage* in = decoded.get();
  ImageRef converted;
  if (imaging::vips().image_get_interpretation(in) == VIPS_INTERPRETATION_CMYK) {
    if (imaging::vips().colourspace(in, converted.out(), VIPS_INTERPRETATION_sRGB, nullptr)) {
      take_vips_error();
      return fail(kInvalidFormat);
    }
    in = converted.get();
  }
  ImageRef cast;
  if (imaging::vips().image_get_format(in) != VIPS_FORMAT_UCHAR &&
      imaging::vips().image_get_format(in) != VIPS_FORMAT_USHORT) {
    if (imaging::vips().cast(in, cast.out(), VIPS_FORMAT_UCHAR, nullptr))
      return fail(std::string(kProcessing) + take_vips_error());
    in = cast.get();
  }

  const double scale =
      std::max(static_cast<double>(kIconSize) / width, static_cast<double>(kIconSize) / height);
  const int scaled_w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int scaled_h = std::max(1, static_cast<int>(std::lround(height * scale)));

  ImageRef square;
  if (scale > 1.0) {
    QUARN_CHECK(enlarge_into(in, scale, scaled_w, scaled_h, square));
  } else {
    ImageRef resized;
    if (imaging::vips().resize(in, resized.out(), scale, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr))
      return fail(std::string(kProcessing) + take_vips_error());
    const int rw = imaging::vips().image_get_width(resized.get()),
              rh = imaging::vips().image_get_height(resized.get());
    const int cw = std::min(kIconSize, rw), ch = std::min(kIconSize, rh);
    const int left = rw >= rh ? (rw - cw) / 2 : 0;
    const int top = rw >= rh ? 0 : (rh - ch) / 2;
    // Decoding happens here, while the small square is computed: damaged data fails now.
    auto pixels = read_area(resized.get(), VipsRect{left, top, cw, ch});
    if (!pixels) return pixels.take_error();
    QUARN_CHECK(image_from_pixels(*pixels, cw, ch, resized.get(), square));
  }

  void* png = nullptr;
  std::size_t png_size = 0;
  if (imaging::vips().pngsave_buffer(square.get(), &png, &png_size, "strip", TRUE, nullptr))
    return fail(std::string(kProcessing) + take_vips_error());
  std::string out(static_cast<const char*>(png), png_size);
  g_free(png);
  return out;
}

}  // namespace

Result<std::string> encode_instance_icon(std::string_view bytes, std::uint64_t max_pixels) {
  try {
    return encode(bytes, max_pixels);
  } catch (const std::exception& e) {
    return fail("Error procesando imagen: " + thrown_error_text(e));
  }
}

Result<void> save_instance_icon(const InstanceFolder& folder, std::string bytes) {
  auto png = encode_instance_icon(bytes);
  if (!png) return png.take_error();
  return write_instance_icon(folder, *png);
}

Result<void> write_instance_icon(const InstanceFolder& folder, std::string_view png) {
  if (!folder) return fail("No se pudo escribir icon.png: " + file_error_text(folder.absence()));
  auto failure = platform::write_file_atomic_at(folder.fd(), std::string(kIconFile), png,
                                                platform::temp_name("icon-", ".png.tmp"));
  if (!failure) return {};
  if (failure->stage == platform::AtomicWriteFailure::Stage::WriteTemporary)
    return fail("No se pudo escribir icon.png: " + failure->cause);
  return fail("No se pudo confirmar icon.png: " + failure->cause);
}

void set_instance_icon_from_url(const security::HttpClient& client, InstanceState& state,
                                const InstanceId& id, const std::filesystem::path& folder,
                                const std::string& url) {
  // A link in the instance folder's place is no instance: nothing is written behind it, and the
  // folder opened here is the one the picture and the record change go to.
  set_instance_icon_from_url(client, state, id, InstanceFolder::open(folder), url);
}

void set_instance_icon_from_url(const security::HttpClient& client, InstanceState& state,
                                const InstanceId& id, const InstanceFolder& held, const std::string& url) {
  // Nothing here is the caller's concern: a picture that cannot be had leaves the icon as it was.
  const auto ignore = [&](std::string_view error) {
    log_ignored_error("icono de la instancia " + id.text() + " desde " + url + " no aplicado", error);
  };
  if (!held) return ignore("la carpeta no está o es un enlace");
  auto bytes =
      security::fetch_bytes_capped(client, url, kIconHosts, kMaxIconSourceBytes, kIconTimeoutSeconds);
  if (!bytes) return ignore(bytes.error());
  if (auto saved = save_instance_icon(held, std::move(*bytes)); !saved) return ignore(saved.error());
  auto marked = modify_instance_in(state, held, [](Instance& instance) -> Result<void> {
    instance.icon = "custom";
    return {};
  });
  if (!marked) ignore(marked.error());
}

}  // namespace quarn::instances
