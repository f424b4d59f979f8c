#pragma once
// Custom instance icons: any PNG, JPEG or WebP picture becomes a 128x128 PNG icon.png.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "instances/instance_folder.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "security/http_client.h"

namespace quarn::instances {

inline constexpr std::size_t kMaxIconSourceBytes = 4'194'304;
inline constexpr int kIconSize = 128;
// A small file can declare a huge picture; beyond this many pixels a picture is refused.
inline constexpr std::uint64_t kMaxIconPixels = 50'000'000;
// Nor may either side be longer than the longest a JPEG can have: the cost of decoding grows with
// the rows, and a one-pixel strip of millions of rows is within the pixel limit.
inline constexpr int kMaxIconSide = 65'535;

// Decodes PNG, JPEG or WebP (told by the first bytes), scales it with a three-lobe Lanczos
// filter so that it covers 128x128, keeps the centred square and answers it as PNG bytes.
Result<std::string> encode_instance_icon(std::string_view bytes, std::uint64_t max_pixels = kMaxIconPixels);

// encode_instance_icon, then write_instance_icon. The record is not touched.
Result<void> save_instance_icon(const InstanceFolder& folder, std::string bytes);

// <folder>/icon.png replaced whole by already coded PNG bytes (temporary file, then rename).
Result<void> write_instance_icon(const InstanceFolder& folder, std::string_view png);

// A picture from a URL is not worth a longer wait than this, whatever the client's own time-out.
inline constexpr std::uint64_t kIconTimeoutSeconds = 20;

// Fetches a picture from one of the icon hosts with the caller's `client` (at most
// kMaxIconSourceBytes, within kIconTimeoutSeconds) and makes it the icon of the instance `id` in
// `folder`; any failure leaves the instance as it was and is not reported. The record change is
// made under the instances lock so that it cannot undo a concurrent edit.
void set_instance_icon_from_url(const security::HttpClient& client, InstanceState& state,
                                const InstanceId& id, const std::filesystem::path& folder,
                                const std::string& url);
// The same for the instance's folder held open by the caller.
void set_instance_icon_from_url(const security::HttpClient& client, InstanceState& state,
                                const InstanceId& id, const InstanceFolder& folder, const std::string& url);

}  // namespace quarn::instances
