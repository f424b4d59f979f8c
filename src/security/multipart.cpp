/*
 * Collects form parts and writes them out as one multipart/form-data body. File types are checked
 * when a part is added and names are escaped when it is written, so neither can break out of its
 * header line. Encoding leaves the parts untouched and draws a new boundary each time.
 */
#include "security/multipart.h"

#include "platform/uuid.h"

namespace quarn::security {

namespace {

// RFC 7230 token characters.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_token_char(c)) return false;
  return true;
}

// "type/subtype", optionally followed by parameters; never a line break.
bool is_media_type(std::string_view s) {
  for (char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  // For "text/plain; charset=utf-8" this is "text/plain", split at 4 into two tokens. A space
  // before the semicolon fails, as it is no token character.
  const std::string_view essence = s.substr(0, s.find(';'));
  const auto slash = essence.find('/');
  return slash != std::string_view::npos && is_token(essence.substr(0, slash)) &&
         is_token(essence.substr(slash + 1));
}

// A field or file name inside a quoted header parameter, escaped as browsers do.
std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace

void MultipartForm::add_text(std::string_view name, std::string_view value) {
  parts_.push_back(Part{std::string(name), {}, {}, std::string(value), false});
}

Result<void> MultipartForm::add_file(std::string_view name, std::string_view file_name,
                                     std::string_view content_type, std::string bytes) {
  if (!is_media_type(content_type)) return fail("not a media type: " + std::string(content_type));
  parts_.push_back(
      Part{std::string(name), std::string(file_name), std::string(content_type), std::move(bytes), true});
  return {};
}

EncodedForm MultipartForm::encode() const {
  std::string boundary;
  // A boundary inside a part's data would end that part early for the receiver, so another is
  // drawn until none contains it.
  const auto occurs = [&](const std::string& b) {
    for (const auto& p : parts_)
      if (p.data.find(b) != std::string::npos) return true;
    return false;
  };
  do {
    boundary = "quarn-" + platform::new_uuid_v4();
  } while (occurs(boundary));

  std::string body;
  std::size_t size = 0;
  // The 160 is an allowance per part for the boundary and fixed header text. It is just a
  // reservation: escaping may need more, and the string then grows.
  for (const auto& p : parts_) size += p.data.size() + p.name.size() + p.file_name.size() + 160;
  body.reserve(size);
  for (const auto& p : parts_) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=" + quoted_name(p.name);
    if (p.is_file) body += "; filename=" + quoted_name(p.file_name);
    body += "\r\n";
    if (p.is_file) body += "Content-Type: " + p.content_type + "\r\n";
    body += "\r\n";
    body += p.data;
    body += "\r\n";
  }
  // The two extra dashes mark the end of the form; a form without parts consists of this line
  // alone.
  body += "--" + boundary + "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace quarn::security
