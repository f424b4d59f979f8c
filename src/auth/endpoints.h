#pragma once
// The identity services the sign-in code talks to, and the values that embed their names.
#include <array>
#include <string_view>

namespace quarn::auth {

inline constexpr std::string_view kXboxUserAuthHost = "user.auth.xboxlive.com";
inline constexpr std::string_view kXstsHost = "xsts.auth.xboxlive.com";
inline constexpr std::string_view kMinecraftServicesHost = "api.minecraftservices.com";
inline constexpr std::string_view kMicrosoftIdentityHost = "login.microsoftonline.com";
inline constexpr std::string_view kMicrosoftLiveHost = "login.live.com";
// Every host the sign-in code sends a request to.
inline constexpr std::array<std::string_view, 5> AUTH_HOSTS = {
    kXboxUserAuthHost, kXstsHost, kMinecraftServicesHost, kMicrosoftIdentityHost, kMicrosoftLiveHost};

inline constexpr std::string_view kXboxUserAuthUrl = "https://user.auth.xboxlive.com/user/authenticate";
inline constexpr std::string_view kXstsAuthorizeUrl = "https://xsts.auth.xboxlive.com/xsts/authorize";
inline constexpr std::string_view kMinecraftLoginUrl =
    "https://api.minecraftservices.com/authentication/login_with_xbox";
inline constexpr std::string_view kMinecraftProfileUrl =
    "https://api.minecraftservices.com/minecraft/profile";
inline constexpr std::string_view kConsumersTokenUrl =
    "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
inline constexpr std::string_view kLiveTokenUrl = "https://login.live.com/oauth20_token.srf";
inline constexpr std::string_view kConsumersDeviceCodeUrl =
    "https://login.microsoftonline.com/consumers/oauth2/v2.0/devicecode";
inline constexpr std::string_view kLiveAuthorizeUrl = "https://login.live.com/oauth20_authorize.srf";
inline constexpr std::string_view kLiveRedirectPath = "/oauth20_desktop.srf";

// Relying parties of the Xbox Live user token and of the XSTS token for Minecraft services.
inline constexpr std::string_view kXboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kMinecraftRelyingParty = "rp://api.minecraftservices.com/";

// The game's own launcher registration, used with the Microsoft account (Live) endpoints.
inline constexpr std::string_view kPublicLauncherClientId = "00000000402b5328";
inline constexpr std::string_view kLiveRedirectUri = "https://login.live.com/oauth20_desktop.srf";
inline constexpr std::string_view kLiveXboxScope = "service::user.auth.xboxlive.com::MBI_SSL";
inline constexpr std::string_view kConsumersScope = "XboxLive.signin offline_access";
// The co-branding of the Microsoft account pages shown in the sign-in window.
inline constexpr std::string_view kLiveCobrandId = "8058f65d-ce06-4c30-9559-473c9275a65d";

inline constexpr std::string_view kXboxSiteDomain = "xbox.com";
inline constexpr std::string_view kAppRegistrationLink = "https://aka.ms/mce-reviewappid";

}  // namespace quarn::auth
