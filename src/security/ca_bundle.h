#pragma once
// The public root certificates compiled into the program from Debian's ca-certificates bundle
// at build time (PEM text). The system store is never read at run time.
#include <string_view>

namespace quarn::security {

std::string_view embedded_ca_bundle();

}  // namespace quarn::security
