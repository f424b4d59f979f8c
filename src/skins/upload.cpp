#include "skins/upload.h"

#include "base/text.h"
#include "base/utf8.h"
#include "security/fetch.h"
#include "security/multipart.h"
#include "skins/hosts.h"

namespace quarn::skins {

namespace {

// A refusal's body is wanted only as far as its first characters can take (four bytes each at
// most); a body that breaks off counts as empty.
constexpr security::FetchTexts kUploadTexts{
    .send = "Error conectando con Mojang Skins API: {cause}",
    .other = "{cause}",
};

}  // namespace

Result<security::HttpRequest> skin_upload_request(const std::string& access_token, std::string_view model,
                                                  std::string png) {
  security::MultipartForm form;
  form.add_text("variant", model);
  if (auto added = form.add_file("file", "skin.png", "image/png", std::move(png)); !added)
    return fail("Error preparando subida de skin: " + added.error());
  security::EncodedForm encoded = form.encode();

  security::HttpRequest request;
  request.method = "POST";
  request.url = std::string(kSkinUploadUrl);
  // The token travels in this header only: no message, log or file of the program ever holds it.
  request.headers.push_back({"Authorization", "Bearer " + access_token});
  request.headers.push_back({"Content-Type", std::move(encoded.content_type)});
  request.body = std::move(encoded.body);
  return request;
}

Result<void> send_skin_upload(const security::HttpClient& client, const security::HttpRequest& request) {
  const security::Fetch fetch{.url = request.url,
                              .allowed_hosts = SKIN_HOSTS,
                              .max_bytes = 4 * kRefusalTextChars,
                              .method = request.method,
                              .headers = request.headers,
                              .body = request.body,
                              .texts = &kUploadTexts};
  QUARN_TRY(const security::AnyStatusAnswer answer,
            security::fetch_any_status(client, fetch, {.cut_at_cap = true, .skip_success_body = true}));
  if (answer.success()) return {};
  const std::string text = utf8_lossy(answer.body.value_or(""));
  return fail("Mojang rechazó la skin (HTTP " + security::status_text(answer.status) +
              "): " + std::string(first_chars(text, kRefusalTextChars)));
}

}  // namespace quarn::skins
