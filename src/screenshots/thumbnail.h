#pragma once
// The gallery's small pictures: any PNG, JPEG or WebP screenshot as a JPEG data URL that fits in
// 640x360 pixels.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "screenshots/memory_budget.h"

namespace quarn::screenshots {

inline constexpr int kThumbnailMaxWidth = 640;
inline constexpr int kThumbnailMaxHeight = 360;
inline constexpr int kThumbnailJpegQuality = 82;
// The decoded pixels of one picture may take at most this much memory.
inline constexpr std::uint64_t kMaxDecodedBytes = 536'870'912;

struct ScreenshotThumbnail {
  std::string data_url;      // "data:image/jpeg;base64,..."
  std::uint32_t width = 0;   // of the full picture
  std::uint32_t height = 0;  // of the full picture
};

// Decodes by content (not by name), scales down with a triangle filter to fit the box keeping the
// proportions (never up), drops any alpha channel and codes a baseline JPEG of quality 82.
// Texts: "No se pudo decodificar la captura: {}", "Error codificando miniatura: {}".
//
// With a budget, the memory the decoding may take, told by the picture's header, is held in it
// while the pixels are decoded (waiting for room first): all the pixels for a picture that is
// decoded whole (an interlaced PNG, any WebP; a progressive JPEG holds two bytes a sample), else
// the band of rows that the reduction reads at once.
Result<ScreenshotThumbnail> make_screenshot_thumbnail(std::string_view bytes,
                                                      MemoryBudget* decoding = nullptr);

}  // namespace quarn::screenshots
