#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <mutex>
#include <utility>
#include <vector>

#include "base/build_info.h"

namespace quarn::platform {
namespace {

// Our items carry the schema name too, so a search never matches another program's items
// that happen to use the same two attribute names.
const SecretSchema* schema() {
  static const SecretSchema s = {
      QUARN_IDENTIFIER ".Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &s;
}

// libsecret's synchronous calls share one service proxy; one operation at a time keeps
// replace-then-read sequences from different command threads well ordered.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
};

struct AttributeTable {
  GHashTable* table;
  AttributeTable(const std::string& service, const std::string& user)
      : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
  }
  ~AttributeTable() { g_hash_table_unref(table); }
};

struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(ItemList&& other) noexcept : items(std::exchange(other.items, nullptr)) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
  std::size_t size() const { return g_list_length(items); }
};

bool is_access_problem(const GError* e) {
  if (e->domain == G_IO_ERROR || e->domain == G_DBUS_ERROR) {
    // An error raised by the service itself comes through as a remote D-Bus error; only
    // the transport and activation errors mean the store cannot be reached.
    if (e->domain == G_DBUS_ERROR && e->code == G_DBUS_ERROR_FAILED) return false;
    return true;
  }
  return e->domain == SECRET_ERROR && e->code == SECRET_ERROR_IS_LOCKED;
}

CredentialFailure from_gerror(const GError* e) {
  if (e->domain == SECRET_ERROR && e->code == SECRET_ERROR_NO_SUCH_OBJECT)
    return {CredentialFailure::Kind::NoEntry, credential_no_entry_text()};
  if (is_access_problem(e))
    return {CredentialFailure::Kind::NoStorageAccess, credential_no_access_text(e->message)};
  return {CredentialFailure::Kind::PlatformFailure, credential_platform_text(e->message)};
}

// Every item of our schema with these two attributes, unlocked when the service allows it.
std::variant<ItemList, CredentialFailure> search(const std::string& service, const std::string& user,
                                                 bool load_secrets) {
  AttributeTable attrs(service, user);
  GErrorHolder err;
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  ItemList list;
  list.items = secret_service_search_sync(nullptr, schema(), attrs.table,
                                          static_cast<SecretSearchFlags>(flags), nullptr, err.out());
  if (err.error) return from_gerror(err.error);
  return list;
}

CredentialFailure ambiguous(const ItemList& list) {
  std::string paths;
  for (GList* it = list.items; it; it = it->next) {
    if (!paths.empty()) paths += ", ";
    paths += g_dbus_proxy_get_object_path(G_DBUS_PROXY(it->data));
  }
  return {CredentialFailure::Kind::Ambiguous,
          "Entry is matched by " + std::to_string(list.size()) + " credentials: [" + paths + "]"};
}

}  // namespace

std::string credential_no_entry_text() {
  return "No matching entry found in secure storage";
}
std::string credential_no_access_text(std::string_view cause) {
  return "Couldn't access platform secure storage: " + std::string(cause);
}
std::string credential_platform_text(std::string_view cause) {
  return "Platform secure storage failure: " + std::string(cause);
}

std::variant<CredentialEntry, CredentialFailure> CredentialEntry::open(std::string service,
                                                                       std::string user) {
  if (service.empty())
    return CredentialFailure{CredentialFailure::Kind::Invalid,
                             "Attribute service is invalid: cannot be empty"};
  if (user.empty())
    return CredentialFailure{CredentialFailure::Kind::Invalid, "Attribute user is invalid: cannot be empty"};
  // The service's attributes are C strings: a NUL would cut the name and address another entry.
  if (service.find('\0') != std::string::npos)
    return CredentialFailure{CredentialFailure::Kind::Invalid,
                             "Attribute service is invalid: cannot contain a NUL character"};
  if (user.find('\0') != std::string::npos)
    return CredentialFailure{CredentialFailure::Kind::Invalid,
                             "Attribute user is invalid: cannot contain a NUL character"};
  return CredentialEntry(std::move(service), std::move(user));
}

std::optional<CredentialFailure> CredentialEntry::set_password(std::string_view secret) const {
  std::lock_guard lock(store_mutex());
  const std::string text(secret);
  // An existing entry is replaced where it lives, whichever collection holds it: storing
  // anew into the default collection would leave two items, and every later read ambiguous.
  auto found = search(service_, user_, false);
  if (auto* f = std::get_if<CredentialFailure>(&found)) return *f;
  const ItemList& list = std::get<ItemList>(found);
  if (list.size() > 1) return ambiguous(list);
  if (list.size() == 1) {
    SecretValue* value = secret_value_new(text.c_str(), static_cast<gssize>(text.size()), "text/plain");
    GErrorHolder err;
    gboolean ok = secret_item_set_secret_sync(SECRET_ITEM(list.items->data), value, nullptr, err.out());
    secret_value_unref(value);
    if (err.error) return from_gerror(err.error);
    if (!ok)
      return CredentialFailure{CredentialFailure::Kind::PlatformFailure,
                               credential_platform_text("store refused")};
    return std::nullopt;
  }

  AttributeTable attrs(service_, user_);
  const std::string label = std::string(kIdentifier) + ": " + user_;
  GErrorHolder err;
  // A new entry goes into the default collection.
  gboolean ok = secret_password_storev_sync(schema(), attrs.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                            text.c_str(), nullptr, err.out());
  if (err.error) return from_gerror(err.error);
  if (!ok)
    return CredentialFailure{CredentialFailure::Kind::PlatformFailure,
                             credential_platform_text("store refused")};
  return std::nullopt;
}

std::variant<std::string, CredentialFailure> CredentialEntry::get_password() const {
  std::lock_guard lock(store_mutex());
  auto found = search(service_, user_, true);
  if (auto* f = std::get_if<CredentialFailure>(&found)) return *f;
  const ItemList& list = std::get<ItemList>(found);
  if (list.size() == 0)
    return CredentialFailure{CredentialFailure::Kind::NoEntry, credential_no_entry_text()};
  if (list.size() > 1) return ambiguous(list);

  auto* item = SECRET_ITEM(list.items->data);
  SecretValue* value = secret_item_get_secret(item);
  if (!value) {
    // The search could not unlock the item's collection.
    return CredentialFailure{CredentialFailure::Kind::NoStorageAccess,
                             credential_no_access_text("the collection holding the entry is locked")};
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string out(bytes ? bytes : "", bytes ? length : 0);
  secret_value_unref(value);
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
    return CredentialFailure{CredentialFailure::Kind::BadEncoding, "Data is not UTF-8 encoded"};
  return out;
}

std::optional<CredentialFailure> CredentialEntry::delete_credential() const {
  std::lock_guard lock(store_mutex());
  auto found = search(service_, user_, false);
  if (auto* f = std::get_if<CredentialFailure>(&found)) return *f;
  const ItemList& list = std::get<ItemList>(found);
  if (list.size() == 0)
    return CredentialFailure{CredentialFailure::Kind::NoEntry, credential_no_entry_text()};
  // Every matching item goes: a removed account must not leave a copy of its secret behind.
  for (GList* it = list.items; it; it = it->next) {
    GErrorHolder err;
    secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, err.out());
    if (err.error) return from_gerror(err.error);
  }
  return std::nullopt;
}

}  // namespace quarn::platform
