#pragma once
// The upload of a skin to the Minecraft profile of a Microsoft account.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "security/http_client.h"

namespace quarn::skins {

// The longest part of a refusal's body that reaches the message, in characters.
inline constexpr std::size_t kRefusalTextChars = 300;

// The POST of the PNG as multipart/form-data (the text part "variant" with the model, then the
// file part "file", "skin.png", image/png), the access token as bearer. Fails with
// "Error preparando subida de skin: …" when the form cannot be built.
Result<security::HttpRequest> skin_upload_request(const std::string& access_token, std::string_view model,
                                                  std::string png);

// Sends it. A 2xx answer is success and its body is not read; any other status fails with
// "Mojang rechazó la skin (HTTP <status>): <the first 300 characters of the body>"; no answer
// at all with "Error conectando con Mojang Skins API: …".
Result<void> send_skin_upload(const security::HttpClient& client, const security::HttpRequest& request);

}  // namespace quarn::skins
