/*
 * Turns loader names and instance records into text or JSON values and back, leaving the field
 * rules to the json_fields and json_enum_names declarations in the header.
 */
#include "instances/instance.h"

#include "base/ascii.h"

namespace quarn::instances {

std::optional<Loader> loader_from_name(std::string_view name) {
  // Whole names are compared, so "NEOFORGE" passes over Forge and matches NeoForge. A loader added
  // to the enum must be added here too, or its name yields nothing.
  for (const Loader loader :
       {Loader::Vanilla, Loader::Fabric, Loader::Forge, Loader::NeoForge, Loader::Quilt})
    if (equal_ignoring_ascii_case(name, loader_name(loader))) return loader;
  return std::nullopt;
}

std::string lowercase_loader_name(Loader loader) {
  return ascii_lowercase(loader_name(loader));
}

std::string instance_file_text(const Instance& instance) {
  Instance stored = instance;
  stored.icon_data_url.reset();
  return json::to_json_pretty(stored);
}

Result<Instance> parse_instance(std::string_view text) {
  return json::from_text<Instance>(text);
}

Result<Loader> loader_from_value(const nlohmann::json& value) {
  return json::from_value<Loader>(value);
}

nlohmann::ordered_json instance_to_value(const Instance& instance) {
  return json::to_value(instance);
}

}  // namespace quarn::instances
