/*
 * Checks how a remote address is read, normalised and held against a list of allowed hosts, and
 * how a redirect's reference is resolved against the address that gave it. A table pairs each
 * input with either its normalised form or the whole error text, so both the verdict and the
 * reason for it are fixed. The resolving tests chain the two functions: resolve_reference yields
 * plain text, which then has to pass validate_remote_url like any other address.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "security/url.h"

namespace url_test {

using namespace quarn::security;
using namespace std::string_view_literals;

namespace {

// Entries are written in normalised form, lower case and Punycode, because the host is compared
// after its own normalisation: "BÜCHER.de" becomes "xn--bcher-kva.de" and matches. The match is
// exact, so a subdomain, the parent domain or a trailing dot is refused.
constexpr std::array<std::string_view, 2> kHosts = {"piston-meta.mojang.com", "xn--bcher-kva.de"};

// Views rather than C strings, so that the row written with the sv suffix keeps the text behind
// its embedded NUL; a plain const char* would end there, and the row would no longer test what
// follows.
struct UrlCase {
  std::string_view input;
  std::string_view answer;  // the normalised URL when accepted, else the whole error text
};

const UrlCase kCases[] = {
    // Accepted, with the parser's normalisations.
    {"https://piston-meta.mojang.com/mc/game/version_manifest_v2.json",
     "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json"},
    {"HTTPS://PISTON-META.Mojang.COM/A/B?Q=1", "https://piston-meta.mojang.com/A/B?Q=1"},
    {"https://piston-meta.mojang.com:443/x", "https://piston-meta.mojang.com/x"},
    {"https://piston-meta.mojang.com:/x", "https://piston-meta.mojang.com/x"},
    {"  \t https://piston-\nmeta.mojang.com/x \r\n", "https://piston-meta.mojang.com/x"},
    {"https://piston-meta.mojang.com", "https://piston-meta.mojang.com/"},
    {"https:piston-meta.mojang.com/x", "https://piston-meta.mojang.com/x"},
    {"https:\\\\piston-meta.mojang.com\\a\\b", "https://piston-meta.mojang.com/a/b"},
    {"https://piston-meta.mojang.com/My Mod 1.0.jar", "https://piston-meta.mojang.com/My%20Mod%201.0.jar"},
    {"https://piston-meta.mojang.com/ñ?q=a b#frag", "https://piston-meta.mojang.com/%C3%B1?q=a%20b#frag"},
    {"https://@piston-meta.mojang.com/", "https://piston-meta.mojang.com/"},
    // A backslash is a path separator here, so "@evil.net" is path, not the host.
    {"https://piston-meta.mojang.com\\@evil.net/", "https://piston-meta.mojang.com/@evil.net/"},
    {"https://BÜCHER.de/", "https://xn--bcher-kva.de/"},
    {"https://xn--bcher-kva.de/", "https://xn--bcher-kva.de/"},
    {"https://piston%2Dmeta.mojang.COM/", "https://piston-meta.mojang.com/"},
    {"https://XN--BCHER-KVA.de/", "https://xn--bcher-kva.de/"},
    // Dot segments go, also when their dots are escaped; ".." stops at the root.
    {"https://piston-meta.mojang.com/%2e%2e/x", "https://piston-meta.mojang.com/x"},
    {"https://piston-meta.mojang.com/a/%2E/b/.%2e/c/%2e.", "https://piston-meta.mojang.com/a/"},
    {"https://piston-meta.mojang.com/a/./b/../../../c?d/../e", "https://piston-meta.mojang.com/c?d/../e"},
    {"https://piston-meta.mojang.com/a/.", "https://piston-meta.mojang.com/a/"},
    {"https://piston-meta.mojang.com//a/%2e%2e.", "https://piston-meta.mojang.com//a/%2e%2e."},
    // Refused before the host is looked at.
    {"", "URL inválida: "},
    {"piston-meta.mojang.com", "URL inválida: piston-meta.mojang.com"},
    {"/mc/game/x.json", "URL inválida: /mc/game/x.json"},
    {"https://", "URL inválida: https://"},
    {"https://piston-meta.mojang.com:99999/", "URL inválida: https://piston-meta.mojang.com:99999/"},
    {"https://piston meta.mojang.com/", "URL inválida: https://piston meta.mojang.com/"},
    {"https://256.1.1.1/", "URL inválida: https://256.1.1.1/"},
    {"https://[::1/", "URL inválida: https://[::1/"},
    {"https://[::1]x/", "URL inválida: https://[::1]x/"},
    {"https://0xffffffffffff/", "URL inválida: https://0xffffffffffff/"},
    {"https://1.0x100000000000/", "URL inválida: https://1.0x100000000000/"},
    {"https://piston-meta.mojang.com%3A8443/", "URL inválida: https://piston-meta.mojang.com%3A8443/"},
    // A NUL or control character in the host, raw or escaped, makes no host: nothing after it
    // may be dropped on the way to IDNA.
    {"https://piston-meta.mojang.com%00ñ/", "URL inválida: https://piston-meta.mojang.com%00ñ/"},
    {"https://piston-meta.mojang.com%00%C3%B1/", "URL inválida: https://piston-meta.mojang.com%00%C3%B1/"},
    {"https://piston-meta.mojang.com\0ñ/"sv, "URL inválida: https://piston-meta.mojang.com\0ñ/"sv},
    {"https://piston-meta.mojang.com%00/", "URL inválida: https://piston-meta.mojang.com%00/"},
    {"https://piston-meta.mojang.com%00ñ.evil.example/x",
     "URL inválida: https://piston-meta.mojang.com%00ñ.evil.example/x"},
    {"https://bücher%01.de/", "URL inválida: https://bücher%01.de/"},
    {"https://bücher%7F.de/", "URL inválida: https://bücher%7F.de/"},
    {"https://bücher%FF.de/", "URL inválida: https://bücher%FF.de/"},
    // Punycode labels are checked even in an ASCII host.
    {"https://xn--/", "URL inválida: https://xn--/"},
    {"https://a.xn--.de/", "URL inválida: https://a.xn--.de/"},
    {"https://xn--ss-.de/", "URL inválida: https://xn--ss-.de/"},
    // Other schemes fail to parse where their authority does, before the scheme is looked at.
    {"https+x://a b/", "URL inválida: https+x://a b/"},
    {"https+x://u@/", "URL inválida: https+x://u@/"},
    {"https+x://:443/", "URL inválida: https+x://:443/"},
    {"https+x://h:99999/", "URL inválida: https+x://h:99999/"},
    {"https+x://[::1/", "URL inválida: https+x://[::1/"},
    {"file://a b/x", "URL inválida: file://a b/x"},
    {"file://xn--/x", "URL inválida: file://xn--/x"},
    {"http://piston-meta.mojang.com/x", "Solo se permite HTTPS: http://piston-meta.mojang.com/x"},
    {"ftp://piston-meta.mojang.com/x", "Solo se permite HTTPS: ftp://piston-meta.mojang.com/x"},
    {"file:///etc/passwd", "Solo se permite HTTPS: file:///etc/passwd"},
    {"C:/x", "Solo se permite HTTPS: C:/x"},
    {"https+x://a%20b:8443/ñ", "Solo se permite HTTPS: https+x://a%20b:8443/ñ"},
    {"https+x:a b", "Solo se permite HTTPS: https+x:a b"},
    {"file://C:/x", "Solo se permite HTTPS: file://C:/x"},
    {"https://piston-meta.mojang.com:8443/x",
     "URL con credenciales o puerto no permitido: https://piston-meta.mojang.com:8443/x"},
    {"https://u@piston-meta.mojang.com/",
     "URL con credenciales o puerto no permitido: https://u@piston-meta.mojang.com/"},
    {"https://u:p@piston-meta.mojang.com/",
     "URL con credenciales o puerto no permitido: https://u:p@piston-meta.mojang.com/"},
    {"https://:p@piston-meta.mojang.com/",
     "URL con credenciales o puerto no permitido: https://:p@piston-meta.mojang.com/"},
    // The user information runs to the last "@" and may hold what a host may not.
    {"https://a@b@piston-meta.mojang.com/",
     "URL con credenciales o puerto no permitido: https://a@b@piston-meta.mojang.com/"},
    {"https://a b@piston-meta.mojang.com/",
     "URL con credenciales o puerto no permitido: https://a b@piston-meta.mojang.com/"},
    {"https://:@piston-meta.mojang.com/", "https://piston-meta.mojang.com/"},
    {"https://u@/x", "URL inválida: https://u@/x"},
    {"https://[fe80::1%25eth0]/", "URL inválida: https://[fe80::1%25eth0]/"},
    // Host not on the list: the message names the host in its normalised form.
    {"https://evil.piston-meta.mojang.com/", "Origen remoto no autorizado: evil.piston-meta.mojang.com"},
    {"https://piston-meta.mojang.com./", "Origen remoto no autorizado: piston-meta.mojang.com."},
    {"https://mojang.com/", "Origen remoto no autorizado: mojang.com"},
    // Bytes a host may hold although no allowed host does.
    {"https://pist!on-meta.mojang.com/", "Origen remoto no autorizado: pist!on-meta.mojang.com"},
    {"https://piston_meta.mojang.com/", "Origen remoto no autorizado: piston_meta.mojang.com"},
    {"https://piston-meta.mojang.com.evil.net/",
     "Origen remoto no autorizado: piston-meta.mojang.com.evil.net"},
    {"https://127.0.0.1/", "Origen remoto no autorizado: 127.0.0.1"},
    {"https://0x7f.1/", "Origen remoto no autorizado: 127.0.0.1"},
    {"https://0x/", "Origen remoto no autorizado: 0.0.0.0"},
    {"https://0xg/", "Origen remoto no autorizado: 0xg"},
    {"https://2130706433/", "Origen remoto no autorizado: 127.0.0.1"},
    {"https://[0:0:0:0:0:0:0:1]/", "Origen remoto no autorizado: [::1]"},
    {"https://[::FFFF:1.2.3.4]/", "Origen remoto no autorizado: [::ffff:102:304]"},
    {"https://[2001:db8:0:0:1:0:0:1]/", "Origen remoto no autorizado: [2001:db8::1:0:0:1]"},
};

}  // namespace

TEST(ValidateRemoteUrl, NormalisesAndRefusesInOrder) {
  for (const auto& c : kCases) {
    auto r = validate_remote_url(c.input, kHosts);
    if (c.answer.starts_with("https://")) {
      ASSERT_TRUE(r.ok()) << c.input << " → " << r.error();
      EXPECT_EQ(r->href(), c.answer) << c.input;
    } else {
      ASSERT_FALSE(r.ok()) << c.input << " → accepted as " << r->href();
      EXPECT_EQ(r.error(), c.answer) << c.input;
    }
  }
}

// The address is one the other tests accept, so the refusal can come only from the empty list: no
// entries means no host is allowed, not that the check is off.
TEST(ValidateRemoteUrl, EmptyListRefusesEveryHost) {
  auto r = validate_remote_url("https://piston-meta.mojang.com/", HostList{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Origen remoto no autorizado: piston-meta.mojang.com");
}

// The fragment stays in href(), as the table shows, and only without_fragment() leaves it out; the
// query is kept by both.
TEST(ValidateRemoteUrl, FragmentIsNotSent) {
  auto r = validate_remote_url("https://piston-meta.mojang.com/a?b=c#d", kHosts);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->without_fragment(), "https://piston-meta.mojang.com/a?b=c");
  EXPECT_EQ(r->host, "piston-meta.mojang.com");
}

TEST(ResolveReference, ReadsALocationAgainstTheAddressThatAnswered) {
  // The base has a path, a query and a fragment so that the cases show which of them survive. "y"
  // replaces the last segment "c"; "?z=2" keeps the path and replaces the query; "#g" keeps both
  // and replaces the fragment. "https:x" has the base's scheme and no slashes, so it is read as
  // relative, although validate_remote_url alone would take "x" for the host.
  auto base = validate_remote_url("https://piston-meta.mojang.com/a/b/c?q=1#f", kHosts);
  ASSERT_TRUE(base.ok()) << base.error();
  const struct {
    const char* reference;
    const char* address;  // as validate_remote_url then reads it (href)
  } cases[] = {
      {"https://piston-meta.mojang.com/x", "https://piston-meta.mojang.com/x"},
      {"/x/y", "https://piston-meta.mojang.com/x/y"},
      {"y", "https://piston-meta.mojang.com/a/b/y"},
      {"../y?z=2", "https://piston-meta.mojang.com/a/y?z=2"},
      {"../../../../y", "https://piston-meta.mojang.com/y"},
      {"./", "https://piston-meta.mojang.com/a/b/"},
      {"?z=2", "https://piston-meta.mojang.com/a/b/c?z=2"},
      {"#g", "https://piston-meta.mojang.com/a/b/c?q=1#g"},
      {"//piston-meta.mojang.com/x", "https://piston-meta.mojang.com/x"},
      {"\\x\\y", "https://piston-meta.mojang.com/x/y"},
      {"https:x", "https://piston-meta.mojang.com/a/b/x"},
      {"HTTPS:/x", "https://piston-meta.mojang.com/x"},
      {"  /x y\t", "https://piston-meta.mojang.com/x%20y"},
  };
  for (const auto& c : cases) {
    const std::string resolved = resolve_reference(*base, c.reference);
    // What is compared is the address after both steps, so these cases do not fix the exact text
    // that resolve_reference returns.
    auto read = validate_remote_url(resolved, kHosts);
    ASSERT_TRUE(read.ok()) << c.reference << " → " << resolved << ": " << read.error();
    EXPECT_EQ(read->href(), c.address) << c.reference;
  }
  // What names a host or a scheme of its own is that address, checked as any other.
  EXPECT_EQ(resolve_reference(*base, "//evil.example/x"), "https://evil.example/x");
  // A reference with another scheme is returned as it stands, neither upgraded nor refused here.
  // Refusing it is left to validate_remote_url, which answers this very address with the
  // HTTPS-only error.
  EXPECT_EQ(resolve_reference(*base, "http://piston-meta.mojang.com/x"), "http://piston-meta.mojang.com/x");
  EXPECT_EQ(resolve_reference(*base, "ftp:x"), "ftp:x");
  // An empty reference gives an empty string and not the base address; validate_remote_url then
  // refuses it as invalid, so an empty location cannot lead back to the same address.
  EXPECT_EQ(resolve_reference(*base, ""), "");
}

}  // namespace url_test
