/*
 * Compares cells as texts; the type check comes first so that the later reference cast cannot
 * throw.
 */
#include "pkg/vekcomm/contracts.h"

namespace vekcomm {

bool SameCell(const std::any& a, const std::any& b) {
  if (a.type() != b.type()) return false;
  if (!a.has_value()) return true;
  const auto* s = std::any_cast<std::string>(&a);
  return s && *s == std::any_cast<const std::string&>(b);
}

}  // namespace vekcomm
