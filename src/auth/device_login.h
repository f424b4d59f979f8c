#pragma once
// Microsoft sign-in by device code (OAuth 2.0 device authorization grant, consumers tenant):
// the start command asks for a code for the user to enter on Microsoft's page, the completion
// polls the token endpoint until the user approved, declined, let the code expire or cancelled,
// then runs the identity chain and records the account.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/identity_chain.h"
#include "base/result.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "security/http_client.h"

namespace quarn::auth {

// The variable that supplies the device-code client id when the caller brings none. No client
// id is built into the program.
inline constexpr const char* kMsaClientIdVariable = "QUARN_MSA_CLIENT_ID";

// Reads an environment variable; empty when it is not set. Tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> system_environment(const char* name);

// The caller's id when it is not blank, else the variable's when it is set, valid UTF-8 and not
// blank; both trimmed.
Result<std::string> resolve_msa_client_id(const std::optional<std::string>& client_id,
                                          const EnvironmentLookup& environment = system_environment);

struct RawDeviceCodeResponse {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 5;
  std::string message;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    using T = RawDeviceCodeResponse;
    return record<T>("RawDeviceCodeResponse", required("device_code", &T::device_code),
                     required("user_code", &T::user_code), required("verification_uri", &T::verification_uri),
                     required("expires_in", &T::expires_in), defaulted("interval", &T::interval),
                     defaulted("message", &T::message));
  }
};

// The start command's answer: what the user must see, and what the completion needs back.
struct DeviceCodeInfo {
  std::string deviceCode;
  std::string userCode;
  std::string verificationUri;
  std::uint64_t expiresIn = 0;
  std::uint64_t interval = 0;  // at least 3
  std::string message;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    using T = DeviceCodeInfo;
    return record<T>("DeviceCodeInfo", required("deviceCode", &T::deviceCode),
                     required("userCode", &T::userCode), required("verificationUri", &T::verificationUri),
                     required("expiresIn", &T::expiresIn), required("interval", &T::interval),
                     required("message", &T::message));
  }
};

// A refused token request.
struct MsTokenError {
  std::string error;
  std::string error_description;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<MsTokenError>("MsTokenError", required("error", &MsTokenError::error),
                                defaulted("error_description", &MsTokenError::error_description));
  }
};

// Asks the identity platform for a device code.
Result<DeviceCodeInfo> request_device_code(const security::HttpClient& client, const std::string& client_id);

// The polling of the token endpoint. The sleep waits one second; tests pass their own, and a
// clock that follows it.
struct DevicePoll {
  std::string device_code;
  std::uint64_t interval = 0;
  std::uint64_t expires_in = 0;
};
using SleepOneSecond = std::function<void()>;
void sleep_one_second();
Result<MsTokenSuccess> poll_device_token(const security::HttpClient& client, const std::string& client_id,
                                         const DevicePoll& poll, const std::atomic<bool>& cancel,
                                         const Clock& clock = system_unix_seconds,
                                         const SleepOneSecond& sleep = sleep_one_second);

Result<nlohmann::ordered_json> cmd_start_microsoft_device_login(const framework::Invocation& inv);
Result<nlohmann::ordered_json> cmd_complete_microsoft_device_login(const framework::Invocation& inv);
Result<nlohmann::ordered_json> cmd_cancel_microsoft_device_login(const framework::Invocation& inv);

}  // namespace quarn::auth
