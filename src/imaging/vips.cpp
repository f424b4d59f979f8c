#include "imaging/vips.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace quarn::imaging {

namespace {

VipsApi g_api{};
std::atomic<bool> g_started{false};

// Fills the table from the library of the interface the program was built for; false, with
// `failure` said, when it cannot be opened or lacks a function.
bool open_vips(std::string& failure) {
  const std::string file = "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept open for the process's life
  if (!lib) {
    const char* why = dlerror();
    failure = "No se pudo abrir libvips (" + file + "): " + (why ? why : "motivo desconocido");
    return false;
  }
  const std::optional<std::string> missing =
      fill_vips_api(g_api, [lib](const char* name) { return dlsym(lib, name); });
  if (missing) failure = "No se encontró " + *missing + " en " + file;
  return !missing;
}

}  // namespace

std::optional<std::string> fill_vips_api(VipsApi& api, const std::function<void*(const char*)>& look_up) {
  std::optional<std::string> missing;
  auto take = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(look_up(name));
    if (!slot && !missing) missing = name;
  };
#define QUARN_VIPS_TAKE(name) take(api.name, "vips_" #name);
  QUARN_VIPS_FUNCTIONS(QUARN_VIPS_TAKE)
#undef QUARN_VIPS_TAKE
  return missing;
}

const VipsApi& vips() {
  return g_api;
}

const VipsApi* vips_if_started() {
  return g_started.load() ? &g_api : nullptr;
}

std::string take_vips_error() {
  char* text = g_api.error_buffer_copy();
  std::string s = text ? text : "";
  g_free(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "error desconocido de libvips" : s;
}

std::optional<ImageFormat> sniff_image_format(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return ImageFormat::Jpeg;
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ImageFormat::Webp;
  return std::nullopt;
}

int load_image_sequential(ImageFormat format, std::string_view bytes, VipsImage** out) {
  void* buf = const_cast<char*>(bytes.data());
  switch (format) {
    case ImageFormat::Png:
      return g_api.pngload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    case ImageFormat::Jpeg:
      return g_api.jpegload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                   VIPS_FAIL_ON_TRUNCATED, nullptr);
    case ImageFormat::Webp:
      return g_api.webpload_buffer(buf, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                   VIPS_FAIL_ON_TRUNCATED, nullptr);
  }
  return -1;
}

Result<void> start_vips() {
  static std::once_flag once;
  static bool ok = false;
  static std::string failure;
  std::call_once(once, [] {
    if (!open_vips(failure)) return;
    // the check of VIPS_INIT: the library opened speaks the interface the program was built for
    if (g_api.version(3) - g_api.version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
      failure = "libvips no es de la versión esperada";
      return;
    }
    ok = g_api.init("quarn-launcher") == 0;
    if (!ok) {
      failure = take_vips_error();
      return;
    }
    // Buffers handed to loaders must not be kept alive by the operation cache.
    g_api.cache_set_max(0);
    // libvips 8.14 can lose a decoder's error (a truncated PNG then "decodes" to grey rows) when
    // it spreads one decode over several threads; pictures here are small, one thread each is
    // enough.
    g_api.concurrency_set(1);
    g_started.store(true);
  });
  if (!ok) return fail(failure);
  return {};
}

}  // namespace quarn::imaging
