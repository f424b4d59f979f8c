#pragma once
// Small pictures for the skin tests, made with libvips, and ways to spoil them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn::test {

// An RGBA PNG with a varied pattern (so that its compressed data is not trivial).
std::string skin_png(int width, int height);
// A JPEG picture of that size.
std::string jpeg_image(int width, int height);
// The same PNG with bytes in the middle of its pixel data changed and the chunk's CRC made right
// again, so that only decoding the pixels can tell.
std::string with_damaged_pixels(const std::string& png);
// A small file that declares a 1-bit grey picture of that size, its pixel data an empty stream.
std::string png_declaring(std::uint32_t width, std::uint32_t height);
// The same PNG grown to exactly `total` bytes by a private ancillary chunk before its end.
std::string padded_png(const std::string& png, std::size_t total);

}  // namespace quarn::test
