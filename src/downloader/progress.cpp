/*
 * Maps a download batch's progress onto its slice of the installation's percent scale.
 */
#include "downloader/progress.h"

#include <algorithm>
#include <cmath>

namespace quarn::downloader {

std::uint8_t empty_batch_percent(float start, float span) {
  float value = std::round(start + span);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span) {
  if (total == 0) return std::min<std::uint8_t>(empty_batch_percent(start, span), 99);
  // With 1 of 8 done, start 20 and span 60, 0.125 * 60 + 20 = 27.5 is reported as 28.
  float value = static_cast<float>(done) / static_cast<float>(total) * span + start;
  value = std::clamp(value, 0.0f, 99.0f);
  return static_cast<std::uint8_t>(std::round(value));
}

}  // namespace quarn::downloader
