#include "framework/app_context.h"

namespace quarn::framework {

// The page's only channel is the shell's web channel, which needs no network source, so
// connect-src admits the app's own origin alone (no loopback or development server).
std::string content_security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: https: blob:; connect-src 'self'; object-src 'none'; base-uri 'none'";
}

AppContext build_app_context(const AssetSet& assets) {
  AppContext ctx;
  ctx.product_name = "Quarn Launcher";
  ctx.identifier = kIdentifier;
  ctx.package.name = "Quarn Launcher";
  ctx.package.version = kAppVersion;
  ctx.package.description =
      "Quarn Launcher — launcher multiplataforma de Minecraft en C++20 con Qt 6 y React";
  ctx.csp = content_security_policy();
  ctx.permissions = Permissions::main_window_grant();
  ctx.assets = &assets;
  ctx.window_icon_resource = ":/icons/icon.png";
  return ctx;
}

}  // namespace quarn::framework
