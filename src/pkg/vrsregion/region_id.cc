#include "pkg/vrsregion/region_id.h"

namespace vrsregion {

bool SafeRegionID(std::string_view id) {
  if (id.empty() || id.size() > kMaxRegionIDBytes || id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vrsregion
