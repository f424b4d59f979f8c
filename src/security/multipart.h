#pragma once
// multipart/form-data request bodies (RFC 7578), built whole in memory: text fields and files in
// the order they were added.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::security {

struct EncodedForm {
  std::string content_type;  // "multipart/form-data; boundary=…", for the Content-Type header
  std::string body;
};

class MultipartForm {
 public:
  void add_text(std::string_view name, std::string_view value);
  // Fails, with the reason, when `content_type` is not a media type ("type/subtype").
  Result<void> add_file(std::string_view name, std::string_view file_name, std::string_view content_type,
                        std::string bytes);

  // The body with a fresh boundary that occurs in none of the parts.
  EncodedForm encode() const;

 private:
  struct Part {
    std::string name;
    std::string file_name;     // empty for a text field
    std::string content_type;  // empty for a text field
    std::string data;
    bool is_file = false;
  };
  std::vector<Part> parts_;
};

}  // namespace quarn::security
