#pragma once
// Reading a .mrpack archive held in memory into its index and its override files, under the
// limits that keep a hostile archive from taking the machine: entry count, bytes per entry and
// bytes over the whole archive. Writes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/pack_paths.h"
#include "modrinth/mrpack_index.h"

namespace quarn::modrinth {

using OverrideFile = content::PackOverride;

struct MrpackContents {
  MrpackIndex index;
  std::vector<OverrideFile> overrides;  // overrides/ and client-overrides/ mixed, in archive order
};

struct MrpackReadLimits {
  std::size_t max_entries = 25'000;
  std::uint64_t max_entry_bytes = 536'870'912;
  std::uint64_t max_total_bytes = 1'073'741'824;
  // The index is read into records only within these, so that what the records hold stays a
  // small multiple of the text: a real index of ten thousand files is a few MiB of about 150,000
  // values.
  std::uint64_t max_index_bytes = 16'777'216;
  std::size_t max_index_values = 500'000;
};

Result<MrpackContents> read_mrpack_archive(std::string_view bytes, const MrpackReadLimits& limits = {});

}  // namespace quarn::modrinth
