/*
 * Answers command calls by passing them on to the gallery and account functions. Each handler
 * reads its arguments from the invocation by key, calls one function with the invocation's app
 * handle and returns the outcome as JSON. A failed QUARN_TRY or QUARN_CHECK ends the handler with
 * that error, so the work starts only once the arguments have been read. register_commands ties
 * the handlers to the names callers use.
 */
#include "skins/commands.h"

#include "skins/application.h"
#include "skins/gallery.h"

namespace quarn::skins {

namespace {

using framework::Invocation;
using Json = nlohmann::ordered_json;

Result<Json> cmd_list_saved_skins(const Invocation& inv) {
  QUARN_TRY(const auto skins, list_saved_skins(*inv.app));
  return json::to_value(skins);
}

Result<Json> cmd_import_local_skin(const Invocation& inv) {
  QUARN_TRY(const std::string source, inv.arg<std::string>("sourcePath"));
  QUARN_TRY(const std::string name, inv.arg<std::string>("name"));
  QUARN_TRY(const std::string model, inv.arg<std::string>("model"));
  QUARN_TRY(const SavedSkin skin, import_local_skin(*inv.app, source, name, model));
  return json::to_value(skin);
}

Result<Json> cmd_download_default_skin(const Invocation& inv) {
  QUARN_TRY(const std::string name, inv.arg<std::string>("name"));
  QUARN_TRY(const std::string model, inv.arg<std::string>("model"));
  QUARN_TRY(const SavedSkin skin, download_default_skin(*inv.app, name, model));
  return json::to_value(skin);
}

Result<Json> cmd_delete_saved_skin(const Invocation& inv) {
  QUARN_TRY(const std::string skin_id, inv.arg<std::string>("skinId"));
  // A well-formed id with no files also answers null, because the deletion passes over missing
  // files. A malformed id or an unavailable skins folder is an error.
  QUARN_CHECK(delete_saved_skin(*inv.app, skin_id));
  return Json(nullptr);
}

Result<Json> cmd_apply_skin(const Invocation& inv) {
  QUARN_TRY(const std::string skin_id, inv.arg<std::string>("skinId"));
  QUARN_TRY(const std::string account_id, inv.arg<std::string>("accountId"));
  QUARN_TRY(const std::string model, inv.arg<std::string>("model"));
  QUARN_TRY(const std::optional<std::string> provider, inv.opt_arg<std::string>("offlineProvider"));
  // A missing provider is passed on as an empty string, so apply_skin cannot tell it from one sent
  // empty.
  QUARN_TRY(const SkinApplyResult result,
            apply_skin(*inv.app, skin_id, account_id, model, provider.value_or(std::string())));
  return json::to_value(result);
}

Result<Json> cmd_get_account_local_skin(const Invocation& inv) {
  QUARN_TRY(const std::string account_id, inv.arg<std::string>("accountId"));
  QUARN_TRY(const auto assignment, get_account_local_skin(*inv.app, account_id));
  // Having no assignment is a normal answer, null; a failed lookup has already returned above.
  if (!assignment) return Json(nullptr);
  return json::to_value(*assignment);
}

}  // namespace

void register_commands(framework::CommandBinder& b) {
  b.bind("list_saved_skins", &cmd_list_saved_skins);
  b.bind("import_local_skin", &cmd_import_local_skin);
  b.bind("download_default_skin", &cmd_download_default_skin);
  b.bind("delete_saved_skin", &cmd_delete_saved_skin);
  b.bind("apply_skin", &cmd_apply_skin);
  b.bind("get_account_local_skin", &cmd_get_account_local_skin);
}

}  // namespace quarn::skins
