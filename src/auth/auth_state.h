#pragma once
#include <atomic>
#include <memory>
#include <mutex>

namespace quarn::auth {

struct AuthState {
  // Set by cancel_microsoft_device_login; watched by the device-code wait.
  std::shared_ptr<std::atomic<bool>> device_login_cancel = std::make_shared<std::atomic<bool>>(false);
  // Held around every read-modify-write of accounts.json.
  std::mutex accounts_lock;
};

}  // namespace quarn::auth
