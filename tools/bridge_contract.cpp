// bridge-contract: writes what the page and the back end agree on, as the back end declares it,
// to one JSON file that the page's types and the view tests' canned answers are checked against.
//
//   bridge-contract SRC-DIR OUT-FILE
//
//   {"commands": {"delete_instance": [{"key":"id","required":true}, {"key":"deleteFiles",...}],
//                 "create_instance": [{"key":"payload","required":true,"type":"CreateInstancePayload"}],
//                 ...},
//    "records": {"Instance": [{"key":"id","presence":"required","type":"string","nullable":false},
//                             {"key":"loader","presence":"required","type":"Loader",
//                              "values":["Vanilla","Fabric","Forge","NeoForge","Quilt"],...}, ...], ...}}
//
// The records come from their own `json_fields()` lists, walked into nested records. The command
// names come from the command table; each command's argument keys from its handler's source, in
// the order the handler reads them (`inv.arg<T>("k")`, `inv.opt_arg<T>("k")`, `record_arg<T>(inv,
// "k")`, `opt_record_arg<T>(inv, "k")`, and helpers the handler hands `inv` to). A command that
// the table names and no module binds, or a bound handler whose source is not found, is an error:
// the file then cannot silently lose a command. The file's text is rewritten only when it changes.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "auth/accounts.h"
#include "auth/device_login.h"
#include "content/catalogue_records.h"
#include "content/content_result.h"
#include "install/metadata.h"
#include "install/progress.h"
#include "instances/instance.h"
#include "instances/validation.h"
#include "java/install_progress.h"
#include "java/java.h"
#include "json/json.h"
#include "json/lenient.h"
#include "launch/launch.h"
#include "modrinth/install.h"
#include "servers/status_ping.h"
#include "skins/application.h"
#include "skins/gallery.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// ---- records ------------------------------------------------------------------------------

using quarn::json::detail::is_string_map;
using quarn::json::detail::is_vector;

// Enums written by a codec of their own instead of `json_enum_names`: the texts that codec writes.
Json codec_values(quarn::auth::AccountKind) {
  using quarn::auth::AccountKind;
  return {std::string(account_kind_name(AccountKind::Offline)),
          std::string(account_kind_name(AccountKind::Microsoft))};
}

class RecordTable {
 public:
  template <quarn::json::Record R>
  void add() {
    constexpr auto def = R::json_fields();
    const std::string name(def.name);
    if (records_.contains(name)) return;
    records_[name] = Json::array();  // claimed first: a record that holds itself ends here
    Json fields = Json::array();
    quarn::json::detail::for_each_member(def.members, [&](const auto& m, std::size_t) {
      using T = std::remove_cvref_t<decltype(std::declval<R>().*(m.ptr))>;
      Json field = {{"key", std::string(m.key)}, {"presence", presence(m.presence)}};
      if constexpr (quarn::json::is_optional<T>::value) {
        describe<typename T::value_type>(field);
        field["nullable"] = true;
      } else {
        describe<T>(field);
        field["nullable"] = false;
      }
      fields.push_back(std::move(field));
    });
    records_[name] = std::move(fields);
  }

  Json take() { return std::move(records_); }

 private:
  static const char* presence(quarn::json::Presence p) {
    switch (p) {
      case quarn::json::Presence::Required:
        return "required";
      case quarn::json::Presence::Optional:
        return "optional";
      case quarn::json::Presence::Defaulted:
        return "defaulted";
    }
    return "required";
  }

  template <class T>
  std::string type_text() {
    if constexpr (std::is_same_v<T, std::string>) {
      return "string";
    } else if constexpr (std::is_same_v<T, bool>) {
      return "boolean";
    } else if constexpr (std::is_integral_v<T>) {
      return "integer";
    } else if constexpr (std::is_floating_point_v<T>) {
      return "number";
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
      return "any";
    } else if constexpr (quarn::json::is_optional<T>::value) {
      return type_text<typename T::value_type>() + "|null";
    } else if constexpr (is_vector<T>::value) {
      return type_text<typename T::value_type>() + "[]";
    } else if constexpr (is_string_map<T>::value) {
      return "map<" + type_text<typename T::mapped_type>() + ">";
    } else if constexpr (std::is_enum_v<T>) {
      return "enum";
    } else if constexpr (quarn::json::Record<T>) {
      add<T>();
      return std::string(T::json_fields().name);
    } else {
      return "any";  // a type with a codec of its own
    }
  }

  template <class T>
  void describe(Json& field) {
    field["type"] = type_text<T>();
    add_values<T>(field);
  }

  // The closed set of texts of an enum member, or of the elements of a list of them.
  template <class T>
  void add_values(Json& field) {
    if constexpr (is_vector<T>::value) {
      add_values<typename T::value_type>(field);
    } else if constexpr (quarn::json::NamedEnum<T>) {
      Json values = Json::array();
      for (std::string_view v : quarn::json::enum_names<T>()) values.push_back(std::string(v));
      field["values"] = std::move(values);
    } else if constexpr (std::is_enum_v<T>) {
      field["values"] = codec_values(T{});
    }
  }

  Json records_ = Json::object();
};

// Every record a command takes or answers, or an event carries; nested ones follow by themselves.
Json all_records() {
  using namespace quarn;
  RecordTable t;
  t.add<instances::Instance>();
  t.add<instances::InstanceInstallResult>();
  t.add<instances::CreateInstancePayload>();
  t.add<instances::UpdateInstancePayload>();
  t.add<auth::AccountsStore>();
  t.add<auth::DeviceCodeInfo>();
  t.add<skins::SavedSkin>();
  t.add<skins::AccountLocalSkin>();
  t.add<skins::SkinApplyResult>();
  t.add<install::InstallProgressPayload>();
  t.add<install::MinecraftVersionEntry>();
  t.add<java::JavaStatus>();
  t.add<java::JavaInstallProgressPayload>();
  t.add<launch::LaunchConfig>();
  t.add<content::ContentSearchQuery>();
  t.add<content::CatalogueSearchPage>();
  t.add<content::ContentVersionEntry>();
  t.add<content::ProjectCompatibility>();
  t.add<content::ContentInstallResult>();
  t.add<modrinth::InstallContentRequest>();
  t.add<servers::ServerStatus>();
  return t.take();
}

// ---- commands -----------------------------------------------------------------------------

struct Sources {
  std::map<std::string, std::string> bound;     // command -> handler name
  std::map<std::string, std::string> handlers;  // function taking an Invocation -> its body
};

std::string body_from(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(open, i - open + 1);
  }
  return text.substr(open);
}

Sources scan(const fs::path& src) {
  static const std::regex bind_re(R"re(\.bind\(\s*"(\w+)",\s*&?(?:\w+::)*(\w+)\s*\))re");
  static const std::regex fn_re(
      R"re(\b(\w+)\(const (?:framework::)?Invocation&\s*(?:\w+|/\*\w*\*/)?\)\s*\{)re");
  Sources out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    for (std::sregex_iterator it(text.begin(), text.end(), bind_re), end; it != end; ++it)
      out.bound[(*it)[1]] = (*it)[2];
    for (std::sregex_iterator it(text.begin(), text.end(), fn_re), end; it != end; ++it) {
      const std::size_t open = static_cast<std::size_t>(it->position(0) + it->length(0) - 1);
      out.handlers[(*it)[1]] = body_from(text, open);
    }
  }
  return out;
}

void read_keys(const Sources& s, const std::string& fn, Json& keys, std::set<std::string>& seen) {
  static const std::regex read_re(
      R"re(\b(opt_)?(record_)?arg<(?:\w+::)*(\w+)>\(\s*(?:inv,\s*)?"(\w+)"|\b(\w+)\(inv\))re");
  if (!seen.insert(fn).second) return;
  const std::string& body = s.handlers.at(fn);
  for (std::sregex_iterator it(body.begin(), body.end(), read_re), end; it != end; ++it) {
    const auto& m = *it;
    if (m[4].matched) {
      Json key = {{"key", m[4].str()}, {"required", !m[1].matched}};
      if (m[2].matched) key["type"] = m[3].str();  // read as a record (or a named enum)
      keys.push_back(std::move(key));
    } else if (s.handlers.contains(m[5].str())) {
      read_keys(s, m[5].str(), keys, seen);
    }
  }
}

int commands(const fs::path& src, Json& out) {
  const Sources s = scan(src);
  for (const auto& [name, fn] : s.bound) {
    if (!quarn::app::match_command(name)) {
      std::cerr << "bridge-contract: " << name << " is bound but not in the command table\n";
      return 1;
    }
  }
  for (std::string_view name : quarn::app::kCommandNames) {
    Json keys = Json::array();
    const auto bound = s.bound.find(std::string(name));
    if (bound != s.bound.end()) {
      if (!s.handlers.contains(bound->second)) {
        std::cerr << "bridge-contract: the handler " << bound->second << " of " << name << " was not found\n";
        return 1;
      }
      std::set<std::string> seen;
      read_keys(s, bound->second, keys, seen);
    } else if (!quarn::app::is_synchronous_command(name)) {
      std::cerr << "bridge-contract: " << name << " is in the command table but no module binds it\n";
      return 1;
    }
    out[std::string(name)] = std::move(keys);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bridge-contract SRC-DIR OUT-FILE\n";
    return 2;
  }
  Json contract = {{"commands", Json::object()}, {"records", all_records()}};
  if (int rc = commands(argv[1], contract["commands"])) return rc;
  const std::string text = contract.dump(2) + "\n";

  const fs::path out = argv[2];
  std::ifstream old(out);
  std::stringstream previous;
  previous << old.rdbuf();
  if (old && previous.str() == text) {
    fs::last_write_time(out, fs::file_time_type::clock::now());  // up to date for the build
    return 0;
  }
  std::ofstream file(out.string() + ".tmp", std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "bridge-contract: cannot write " << out << "\n";
    return 1;
  }
  fs::rename(out.string() + ".tmp", out);
  return 0;
}
