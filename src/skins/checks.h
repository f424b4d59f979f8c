#pragma once
// The three checks every skin goes through: the id that names its files, the player model and
// the PNG picture itself.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::skins {

// The largest skin PNG accepted ("1 MB" in the messages).
inline constexpr std::size_t kMaxSkinBytes = 1'048'576;
inline constexpr std::string_view kSkinSizeRefusal = "La skin debe ser un PNG válido de hasta 1 MB.";

// The id unchanged when it is a UUID in canonical form (any version); otherwise
// "Identificador de skin inválido." (no UUID at all) or "Formato de UUID de skin inválido." (a
// UUID in another notation). Only an accepted id is ever put into a file name.
Result<std::string> validate_skin_id(std::string_view id);

// "classic" or "slim" exactly; otherwise "Modelo de skin inválido (usa 'classic' o 'slim').".
Result<std::string> validate_skin_model(std::string_view model);

struct SkinSize {
  int width = 0;
  int height = 0;
};

// Size, PNG signature, the header's 64x64 or 64x32, then a decode of every row, each refusal with
// its own message. When the decoder itself fails rather than the picture (libvips cannot start, memory
// runs out), the answer is `decoder_context` followed by the cause: callers word that apart.
Result<SkinSize> validate_skin_png(std::string_view bytes, std::string_view decoder_context);

}  // namespace quarn::skins
