#pragma once
// Shared pieces of the instance tests: a data directory of its own, a recorder for events and
// the managed state, and small image makers.
#include <filesystem>
#include <string>
#include <vector>

#include "instances/edit.h"
#include "instances/instance.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace quarn::test {

struct InstancesEnv {
  TempDir dir;
  EventRecorder app{dir.path()};
  instances::InstanceState state;

  std::filesystem::path root() const { return dir.path() / "instances"; }
};

// A full record with every optional member set.
instances::Instance sample_instance();

// Pictures made with libvips: "png", "jpeg" or "webp", `bands` 1..4, each pixel's value given by
// `pixel(x, y, band)`.
std::string make_image(const std::string& format, int width, int height, int bands,
                       int (*pixel)(int x, int y, int band));
// A grey PNG of any size, written directly (libvips would take seconds over millions of rows);
// pixel values run 0..255 down the rows.
std::string make_grey_png(int width, int height);
// Decodes a PNG and answers width, height, bands and the value at (x, y, band).
struct DecodedImage {
  int width = 0, height = 0, bands = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y, int band) const {
    return pixels[(static_cast<std::size_t>(y) * width + x) * bands + band];
  }
};
DecodedImage decode_png(const std::string& png);

// The changes as their commands make them: the text id checked first, then the change.
inline Result<instances::Instance> update_by_text(framework::AppHandle& app, instances::InstanceState& state,
                                                  const instances::UpdateInstancePayload& p) {
  QUARN_TRY(const instances::InstanceId id, instances::InstanceId::check(p.id));
  return instances::update_instance(app, state, id, p);
}
inline Result<std::vector<instances::Instance>> delete_by_text(framework::AppHandle& app,
                                                               instances::InstanceState& state,
                                                               const std::string& id, bool delete_files) {
  QUARN_TRY(const instances::InstanceId checked, instances::InstanceId::check(id));
  return instances::delete_instance(app, state, checked, delete_files);
}
inline Result<instances::Instance> set_custom_icon_by_text(framework::AppHandle& app,
                                                           instances::InstanceState& state,
                                                           const std::string& id, const std::string& source) {
  QUARN_TRY(const instances::InstanceId checked, instances::InstanceId::check(id));
  return instances::set_instance_custom_icon(app, state, checked, source);
}

void write_file(const std::filesystem::path& path, const std::string& bytes);
// Sets or clears the immutable mark of a file or folder (even root may then not change it); false
// where its file system has none.
bool mark_immutable(const std::filesystem::path& path, bool on);
std::string read_text(const std::filesystem::path& path);

}  // namespace quarn::test
