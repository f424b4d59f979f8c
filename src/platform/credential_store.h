#pragma once
// The system's secret store, addressed by a service name and a user name. On Linux it is
// the Secret Service (GNOME Keyring, KWallet, …) through libsecret. There is deliberately no
// fallback to a plain file: when the service cannot be reached the operation fails.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarn::platform {

struct CredentialFailure {
  enum class Kind {
    PlatformFailure,  // the service answered with an error of its own
    NoStorageAccess,  // no session bus, service missing, locked or unreachable
    NoEntry,          // nothing stored under this service and user
    BadEncoding,      // the stored secret is not UTF-8 text
    Invalid,          // an empty service or user name, or one holding a NUL
    Ambiguous,        // more than one item carries these attributes
  };
  Kind kind;
  std::string text;  // the display text of the failure, e.g. "No matching entry found in secure storage"
};

class CredentialEntry {
 public:
  // Fails (kind Invalid) only for an empty service or user name, or one holding a NUL;
  // nothing is contacted yet.
  static std::variant<CredentialEntry, CredentialFailure> open(std::string service, std::string user);

  // Creates the item or replaces the secret of the existing one.
  std::optional<CredentialFailure> set_password(std::string_view secret) const;
  std::variant<std::string, CredentialFailure> get_password() const;
  // Removes every item under this service and user; nothing stored is a NoEntry failure.
  std::optional<CredentialFailure> delete_credential() const;

  const std::string& service() const { return service_; }
  const std::string& user() const { return user_; }

 private:
  CredentialEntry(std::string service, std::string user)
      : service_(std::move(service)), user_(std::move(user)) {}
  std::string service_;
  std::string user_;
};

// The display texts of the failure kinds.
std::string credential_no_entry_text();  // "No matching entry found in secure storage"
std::string credential_no_access_text(
    std::string_view cause);  // "Couldn't access platform secure storage: …"
std::string credential_platform_text(std::string_view cause);  // "Platform secure storage failure: …"

}  // namespace quarn::platform
