#pragma once
// What the core sees of the application: data directory, events to the page, the
// opener and windows. The Qt shell implements it; tests and quarn-invoke use recorders.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/network_overrides.h"

namespace quarn::framework {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends a named event with its JSON payload to every web view. Callable from any thread.
  // The payload's members travel in the order they were written.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // The data directory, resolved afresh on each call.
  virtual std::filesystem::path data_dir() const = 0;

  // Null in the product; set only by test code.
  virtual const NetworkOverrides* network_overrides() const { return nullptr; }

  // System opener: web, mail and telephone addresses, files and folders.
  virtual Result<void> open_url(const std::string& url) = 0;
  virtual Result<void> open_path(const std::filesystem::path& path) = 0;

  // Windows by label ("main", and the sign-in window of the accounts module).
  virtual bool has_window(std::string_view label) const { return label == "main"; }
  virtual bool close_window(std::string_view /*label*/) { return false; }
};

}  // namespace quarn::framework
