#pragma once
// The percentages that the download batches report in their install-progress events.
#include <cstdint>

namespace quarn::downloader {

// Percent of a batch with no jobs: start + span, rounded half away from zero, kept within 0..255.
std::uint8_t empty_batch_percent(float start, float span);

// Percent after the `done`-th of `total` downloads finished: done / total * span + start in single
// precision, kept within 0..99 and rounded half away from zero.
std::uint8_t finished_download_percent(std::uint64_t done, std::uint64_t total, float start, float span);

}  // namespace quarn::downloader
