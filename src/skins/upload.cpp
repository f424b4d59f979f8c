#include "skins/upload.h"

#include <optional>

#include "base/text.h"
#include "base/utf8.h"
#include "security/body_sink.h"
#include "security/multipart.h"
#include "skins/hosts.h"

namespace quarn::skins {

namespace {

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// The body of a success is not needed: its transfer ends at the head.
class EndAtSuccess final : public security::BodyCheck {
 public:
  std::optional<security::BodyFault> on_head(const security::ResponseHead& head) override {
    if (!is_success(head.status)) return std::nullopt;
    return security::BodyFault{security::BodyFault::Kind::Status, security::status_text(head.status)};
  }
};

// The start of a refusal's body, as much as its first characters can take (four bytes each at
// most); the transfer ends once that much has arrived, however long the body is.
class RefusalStart final : public security::BodySink {
 public:
  static constexpr std::size_t kMaxBytes = 4 * kRefusalTextChars;

  std::optional<security::BodyFault> open() override { return std::nullopt; }
  std::optional<security::BodyFault> write(std::string_view chunk) override {
    bytes_.append(chunk.substr(0, kMaxBytes - bytes_.size()));
    if (bytes_.size() < kMaxBytes) return std::nullopt;
    return security::BodyFault{security::BodyFault::Kind::TooLarge, "enough of the body"};
  }
  std::optional<security::BodyFault> close() override { return std::nullopt; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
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
  RefusalStart start;
  EndAtSuccess end_at_success;
  const security::BodyOutcome got = security::receive_body(client, request, start, {&end_at_success});
  if (!got.head) return fail("Error conectando con Mojang Skins API: " + (got.fault ? got.fault->cause : ""));
  if (is_success(got.head->status)) return {};
  // A body that breaks off counts as empty; one that goes on past its start is cut there.
  const bool readable = got.ok() || got.fault->kind == security::BodyFault::Kind::TooLarge;
  const std::string text = readable ? utf8_lossy(start.bytes()) : std::string();
  return fail("Mojang rechazó la skin (HTTP " + security::status_text(got.head->status) +
              "): " + std::string(first_chars(text, kRefusalTextChars)));
}

}  // namespace quarn::skins
