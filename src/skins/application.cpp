#include "skins/application.h"

#include <system_error>

#include "auth/accounts.h"
#include "auth/token_refresh.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "security/http_client.h"
#include "skins/checks.h"
#include "skins/upload.h"

namespace quarn::skins {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kUploadTimeoutSeconds = 30;

struct SkinProvider {
  std::string_view id;
  std::string_view base_url;
};

// The outside skin services an offline account may name; both speak the yggdrasil API that the
// authlib-injector agent redirects the game to.
constexpr SkinProvider kSkinProviders[] = {
    {"littleskin", "https://littleskin.cn/api/yggdrasil"},
    {"ely", "https://authserver.ely.by"},
};

std::string assignment_file_name(const std::string& account_id) {
  return "account-" + account_id + ".json";
}

// The gallery texture, read under the size limit: a larger file is refused as the picture check
// refuses it, without being read into memory first.
Result<std::string> read_texture(const fs::path& path) {
  if (auto bytes = platform::read_file(path, nullptr, kMaxSkinBytes)) return std::move(*bytes);
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxSkinBytes) return fail(std::string(kSkinSizeRefusal));
  }
  return fail("No se encontró el archivo PNG de la skin.");
}

Result<SkinApplyResult> upload_to_profile(const framework::AppHandle& app, const auth::Account& account,
                                          const std::string& model, std::string png) {
  QUARN_TRY(const std::string token, auth::ensure_minecraft_token(app, account.id));
  QUARN_TRY(const security::HttpRequest request, skin_upload_request(token, model, std::move(png)));
  QUARN_TRY(const auto client, security::build_http_client(kUploadTimeoutSeconds, app.network_overrides()));
  QUARN_CHECK(send_skin_upload(*client, request));
  return SkinApplyResult{"Skin sincronizada con tu cuenta oficial de Minecraft.", {}};
}

Result<SkinApplyResult> assign_locally(const framework::AppHandle& app, const fs::path& dir,
                                       const auth::Account& account, SavedSkin skin,
                                       std::string_view provider) {
  QUARN_TRY(const std::string account_id, validate_skin_id(account.id));
  std::optional<std::string_view> base_url;
  if (!provider.empty()) {
    base_url = skin_provider_base_url(provider);
    if (!base_url) return fail("Proveedor externo de skins no admitido.");
  }
  const fs::path data = app.data_dir();
  if (data.empty())
    return fail("No se pudo resolver app_data_dir: no se pudo determinar la carpeta de datos del usuario");

  AccountLocalSkin assignment{std::move(skin), std::string(provider), {}};
  if (base_url) {
    // The argument names the data folder, whose path may hold bytes that are not UTF-8 (an older
    // home folder's Latin-1 name): such a path can be neither stored as JSON text nor shown, so
    // nothing is stored rather than a record that names another place.
    std::string argument = authlib_agent_argument(data, *base_url);
    if (!is_valid_utf8(argument))
      return fail(
          "No se pudo guardar asignación local: la ruta de la carpeta de datos no es texto UTF-8 "
          "válido");
    // Java ends the agent's path at the first '=' of the argument and takes the rest as the
    // agent's options: a data folder holding '=' would have it look for another file.
    if (data.native().find('=') != std::string::npos)
      return fail(
          "No se pudo guardar asignación local: la ruta de la carpeta de datos contiene «=», donde Java "
          "cortaría la ruta del agente authlib-injector, y no lo encontraría");
    assignment.javaArguments.push_back(std::move(argument));
  }

  const std::string file_name = assignment_file_name(account_id);
  if (auto failed = platform::write_file_atomic(dir / file_name, json::to_json_pretty(assignment),
                                                platform::temp_name("account-" + account_id + "-", ".tmp")))
    return fail(failed->stage == platform::AtomicWriteFailure::Stage::WriteTemporary
                    ? "Error escribiendo skin local: " + failed->cause
                    : "Error confirmando skin local: " + failed->cause);

  return SkinApplyResult{
      provider.empty()
          ? "Skin guardada para este perfil local. Visible en Quarn Launcher."
          : "Skin guardada localmente y argumento authlib-injector preparado para el proveedor seleccionado.",
      std::move(assignment.javaArguments)};
}

}  // namespace

std::optional<std::string_view> skin_provider_base_url(std::string_view provider) {
  for (const auto& p : kSkinProviders)
    if (p.id == provider) return p.base_url;
  return std::nullopt;
}

std::string authlib_agent_argument(const fs::path& data_dir, std::string_view base_url) {
  // This argument is only offered: nothing in the program passes it to Java, and the agent jar it
  // names is never downloaded, created or checked by the program. Whoever adds it to a game's
  // command line must first bring a verified jar to this place.
  const fs::path agent = data_dir / "agents" / "authlib-injector.jar";
  return "-javaagent:" + agent.string() + "=" + std::string(base_url);
}

Result<SkinApplyResult> apply_skin(const framework::AppHandle& app, std::string_view skin_id,
                                   std::string_view account_id, std::string_view model,
                                   std::string_view offline_provider) {
  // Every check of the skin comes before the account is looked up: a bad skin is reported even for
  // an account that does not exist, and never sent anywhere.
  QUARN_TRY(const std::string id, validate_skin_id(skin_id));
  QUARN_TRY(std::string checked_model, validate_skin_model(model));
  QUARN_TRY(const fs::path dir, skins_dir(app));

  auto text = platform::read_file(dir / (id + ".json"));
  if (!text || !is_valid_utf8(*text)) return fail("La skin seleccionada no existe en tu colección.");
  auto parsed = json::from_text<SavedSkin>(*text);
  if (!parsed) return fail("Metadatos de skin corruptos: " + parsed.error());
  SavedSkin skin = std::move(*parsed);
  skin.model = checked_model;  // the gallery entry keeps its own model

  QUARN_TRY(std::string png, read_texture(dir / (id + ".png")));
  QUARN_CHECK(validate_skin_png(png, "Error verificando PNG: "));

  QUARN_TRY(const auth::Account account, auth::find_account(app, account_id));
  if (account.kind == auth::AccountKind::Microsoft)
    return upload_to_profile(app, account, checked_model, std::move(png));
  return assign_locally(app, dir, account, std::move(skin), offline_provider);
}

Result<std::optional<AccountLocalSkin>> get_account_local_skin(const framework::AppHandle& app,
                                                               std::string_view account_id) {
  auto id = validate_skin_id(account_id);
  if (!id) return std::optional<AccountLocalSkin>();
  QUARN_TRY(const fs::path dir, skins_dir(app));
  const fs::path path = dir / assignment_file_name(*id);
  std::string cause;
  auto text = platform::read_file(path, &cause);
  if (!text) {
    std::error_code ec;
    if (fs::status(path, ec).type() == fs::file_type::not_found) return std::optional<AccountLocalSkin>();
    return fail("Error leyendo skin local: " + cause);
  }
  if (!is_valid_utf8(*text)) return fail("Error leyendo skin local: el archivo no es texto UTF-8 válido");
  auto parsed = json::from_text<AccountLocalSkin>(*text);
  if (!parsed) return fail("Skin local corrupta: " + parsed.error());
  return std::optional<AccountLocalSkin>(std::move(*parsed));
}

}  // namespace quarn::skins
