/*
 * Builds multipart/form-data bodies and checks them byte by byte. The boundary is random to the
 * tests, so it is read back from the content type and used to compose the expected body.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/multipart.h"

namespace multipart_test {

using namespace quarn::security;

namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns a string.
std::string boundary_of(const EncodedForm& form) {
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_EQ(form.content_type.rfind(prefix, 0), 0u) << form.content_type;
  return form.content_type.substr(prefix.size());
}

TEST(MultipartForm, PartsInOrderWithTheirHeaders) {
  MultipartForm form;
  form.add_text("variant", "slim");
  // The literal has 14 bytes with a NUL among them; length 15 keeps that one and takes the closing
  // NUL too. The CRLF and dashes resemble the start of a delimiter and must still come through
  // unchanged.
  const std::string png("\x89PNG\r\n\x1a\n\0\r\n--x", 15);
  ASSERT_TRUE(form.add_file("file", "skin.png", "image/png", png).ok());
  const EncodedForm encoded = form.encode();
  const std::string b = boundary_of(encoded);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(encoded.body, "--" + b +
                              "\r\n"
                              "Content-Disposition: form-data; name=\"variant\"\r\n"
                              "\r\n"
                              "slim\r\n"
                              "--" +
                              b +
                              "\r\n"
                              "Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n"
                              "Content-Type: image/png\r\n"
                              "\r\n" +
                              png + "\r\n--" + b + "--\r\n");
  // Each form gets a boundary of its own.
  EXPECT_NE(boundary_of(form.encode()), b);
}

TEST(MultipartForm, NamesCannotBreakOutOfTheirHeader) {
  MultipartForm form;
  ASSERT_TRUE(form.add_file("a\"b", "x\r\nContent-Type: text/html\".png", "image/png", "data").ok());
  const std::string body = form.encode().body;
  // Only the quote, CR and LF are escaped, as %22, %0D and %0A; the colon, slash and space stay,
  // since they cannot end the quoted value.
  EXPECT_NE(body.find("name=\"a%22b\"; filename=\"x%0D%0AContent-Type: text/html%22.png\"\r\n"),
            std::string::npos)
      << body;
}

TEST(MultipartForm, ContentTypeMustBeAMediaType) {
  MultipartForm form;
  for (const char* bad : {"", "image", "image/", "/png", "image/png\r\nX-Evil: 1", "ima ge/png"}) {
    SCOPED_TRACE(bad);
    auto r = form.add_file("file", "skin.png", bad, "data");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("not a media type"), std::string::npos);
  }
  // Parameters after the type are accepted.
  EXPECT_TRUE(form.add_file("file", "a.txt", "text/plain; charset=utf-8", "data").ok());
}

}  // namespace

}  // namespace multipart_test
