/*
 * Parses a file-list answer through the CfResponse envelope and hands back only its `data` list.
 */
#include "curseforge/records.h"

namespace quarn::curseforge {

Result<std::vector<CfFile>> parse_cf_file_list_response(std::string_view body) {
  QUARN_TRY(CfResponse<std::vector<CfFile>> response, json::from_text<CfResponse<std::vector<CfFile>>>(body));
  return std::move(response.data);
}

}  // namespace quarn::curseforge
