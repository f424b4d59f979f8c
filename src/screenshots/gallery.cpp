#include "screenshots/gallery.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/file_error.h"
#include "base/log.h"
#include "base/utf8.h"
#include "framework/parallel.h"
#include "imaging/vips.h"
#include "instances/launcher_files.h"
#include "instances/paths.h"
#include "json/json.h"
#include "platform/atomic_file.h"
#include "platform/no_links.h"

namespace quarn::screenshots {

namespace fs = std::filesystem;

namespace {

// A picture found by the walk, before it is read.
struct Candidate {
  fs::path path;
  std::size_t instance;  // index into the walk's instances
  std::string file_name;
  std::int64_t modified_at = 0;
  std::uint64_t size_bytes = 0;
};

struct InstanceFolder {
  fs::path folder;
  std::string id;
  std::string name;
};

// instance.json's `name` when it is a string; the fallback name in every other case.
std::string instance_name(const fs::path& folder) {
  auto text = platform::read_file(folder / instances::kRecordFile);
  if (!text || !is_valid_utf8(*text)) return kFallbackInstanceName;
  auto document = json::parse(*text);
  if (!document || !document->is_object()) return kFallbackInstanceName;
  const auto name = document->find("name");
  if (name == document->end() || !name->is_string()) return kFallbackInstanceName;
  return name->get<std::string>();
}

std::int64_t epoch_millis(const timespec& t) {
  const std::int64_t millis = static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
  return millis < 0 ? 0 : millis;
}

// The entries of a folder in listing order; an entry the listing reports as an error, or an error
// that ends the listing, leaves out what it concerns (with one line on standard error).
std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  if (ec && ec != std::errc::no_such_file_or_directory)
    log_ignored_error("carpeta " + folder.string() + " no listada entera", ec.message());
  return out;
}

void add_instance_pictures(const fs::path& shots, std::size_t instance, std::vector<Candidate>& out) {
  for (const fs::path& path : list_folder(shots)) {
    const std::string name = path.filename().native();
    if (!validate_screenshot_file_name(utf8_lossy(name))) continue;
    // A link is no picture of the instance's, wherever it leads: only regular files are listed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < 1 || size > kScreenshotSizeCap) continue;
    // The page names a picture back by its file name, so the name travels exactly as it is on
    // disk. A name that is not UTF-8 cannot: made text, it could name another file or none.
    if (!is_valid_utf8(name)) {
      log_ignored_error("captura " + utf8_lossy(path.native()) + " omitida",
                        "su nombre no es texto UTF-8 válido");
      continue;
    }
    out.push_back({path, instance, name, epoch_millis(st.st_mtim), size});
  }
}

std::optional<ScreenshotEntry> make_entry(const Candidate& c, const InstanceFolder& instance,
                                          ListingBudgets& budgets) {
  // The file's bytes count from before they are read until its thumbnail is made.
  const MemoryBudget::Lease file_bytes = budgets.files.take(c.size_bytes);
  // A picture that cannot be read or decoded is left out of the gallery, not the whole listing.
  std::string cause;
  auto bytes = platform::read_file_without_links(instance.folder, fs::path("screenshots") / c.path.filename(),
                                                 &cause, kScreenshotSizeCap);
  if (!bytes) {
    log_ignored_error("captura " + c.path.string() + " omitida", cause);
    return std::nullopt;
  }
  auto thumb = make_screenshot_thumbnail(*bytes, &budgets.decoding);
  if (!thumb) {
    log_ignored_error("captura " + c.path.string() + " omitida", thumb.error());
    return std::nullopt;
  }
  return ScreenshotEntry{instance.id + "::" + c.file_name,
                         instance.id,
                         instance.name,
                         c.file_name,
                         c.modified_at,
                         c.size_bytes,
                         thumb->width,
                         thumb->height,
                         std::move(thumb->data_url)};
}

}  // namespace

nlohmann::ordered_json to_value(const ScreenshotEntry& e) {
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  v["id"] = e.id;
  v["instanceId"] = e.instance_id;
  v["instanceName"] = e.instance_name;
  v["fileName"] = e.file_name;
  v["modifiedAt"] = e.modified_at;
  v["sizeBytes"] = e.size_bytes;
  v["width"] = e.width;
  v["height"] = e.height;
  v["thumbDataUrl"] = e.thumb_data_url;
  return v;
}

Result<std::vector<ScreenshotEntry>> scan_screenshots(const fs::path& root, unsigned workers) {
  ListingBudgets budgets;
  return scan_screenshots(root, workers, budgets);
}

Result<std::vector<ScreenshotEntry>> scan_screenshots(const fs::path& root, unsigned workers,
                                                      ListingBudgets& budgets) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::vector<ScreenshotEntry>{};

  // The walk: cheap, in listing order, one thread.
  std::vector<InstanceFolder> instances;
  std::vector<Candidate> candidates;
  // Neither an instance folder nor its screenshots folder may be a link: what it leads to is not
  // the instance's.
  for (const fs::path& folder : list_folder(root)) {
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    auto id = instances::validate_instance_id(utf8_lossy(folder.filename().native()));
    if (!id) continue;
    const fs::path shots = folder / "screenshots";
    if (!fs::is_directory(fs::symlink_status(shots, ec))) continue;
    instances.push_back({folder, *id, instance_name(folder)});
    add_instance_pictures(shots, instances.size() - 1, candidates);
  }

  // Without a decoder every picture would be left out as undecodable, and the gallery would say
  // there are none while they are on disk.
  if (!candidates.empty()) QUARN_CHECK(imaging::start_vips());

  // Reading and decoding: the costly part, spread over the workers. Each slot is written by
  // exactly one job; the budgets bound the memory all of them hold at once.
  std::vector<std::optional<ScreenshotEntry>> made(candidates.size());
  auto listed = framework::run_in_parallel({
      .count = candidates.size(),
      .slots = std::max(1u, workers),
      .job = [&](std::size_t i) -> Result<void> {
        made[i] = make_entry(candidates[i], instances[candidates[i].instance], budgets);
        return {};
      },
      .faults = {.thrown = "{}", .unknown = "excepción desconocida"},
      .on_thread_end =
          [] {
            // a thread that used libvips frees its buffers
            if (const imaging::VipsApi* v = imaging::vips_if_started()) v->thread_shutdown();
          },
  });
  if (!listed) return fail(listed.error());

  std::vector<ScreenshotEntry> entries;
  entries.reserve(made.size());
  for (auto& entry : made)
    if (entry) entries.push_back(std::move(*entry));
  std::stable_sort(entries.begin(), entries.end(), [](const ScreenshotEntry& a, const ScreenshotEntry& b) {
    return a.modified_at > b.modified_at;
  });
  return entries;
}

Result<nlohmann::ordered_json> list_screenshots(const framework::AppHandle& app) {
  QUARN_TRY(const fs::path root, instances::instances_root(app));
  try {
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    auto entries = scan_screenshots(root, workers);
    if (!entries) return fail("Error cargando capturas de pantalla: " + entries.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ScreenshotEntry& entry : *entries) list.push_back(to_value(entry));
    return list;
  } catch (const std::exception& e) {
    return fail("Error cargando capturas de pantalla: " + thrown_error_text(e));
  }
}

}  // namespace quarn::screenshots
