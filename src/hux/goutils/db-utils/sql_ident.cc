/*
 * Decides whether a name may stand unquoted in a statement by testing each character against an
 * allowed set. IsIdentPart judges one piece, IsSQLIdent splits at a dot first, and CheckDBName has
 * a narrower ASCII set of its own. The Check functions return an empty Error for an accepted name.
 */
#include "hux/goutils/db-utils/sql_ident.h"

#include <algorithm>

#include "corekit/format.h"
#include "corekit/utf8.h"

namespace db_utils {
namespace {

bool IsIdentPart(std::string_view part) {
  if (part.empty()) return false;
  for (size_t i = 0; i < part.size();) {
    auto [r, n] = corekit::DecodeRune(part, i);
    const bool ascii_ok = (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '_';
    // A byte that does not decode gives an r outside both ranges and is refused.
    if (!ascii_ok && !(r >= 0x80 && r <= 0xFFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

bool IsSQLIdent(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsIdentPart(name);
  // Only the first dot splits: "a.b.c" leaves "b.c" as the second part, and its dot is refused
  // there.
  return IsIdentPart(name.substr(0, dot)) && IsIdentPart(name.substr(dot + 1));
}

corekit::Error CheckTableName(std::string_view name) {
  return IsSQLIdent(name) ? corekit::Error() : corekit::Errorf("非法的表名[%s]", name);
}

corekit::Error CheckFieldName(std::string_view name) {
  return IsSQLIdent(name) ? corekit::Error() : corekit::Errorf("非法的字段名[%s]", name);
}

corekit::Error CheckRequestTableName(std::string_view name) {
  return IsIdentPart(name) ? corekit::Error() : corekit::Errorf("非法的表名[%s]", name);
}

corekit::Error CheckDBName(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '$';
  });
  return plain ? corekit::Error() : corekit::Errorf("非法的数据库名[%s]", name);
}

corekit::Error CheckFieldNames(std::string_view names) {
  size_t start = 0;
  // The "<=" allows a last, empty piece after a closing separator; empty pieces are skipped, so an
  // empty list passes.
  while (start <= names.size()) {
    size_t end = names.find_first_of(";,", start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view piece = names.substr(start, end - start);
    if (!piece.empty()) {
      if (auto err = CheckFieldName(piece)) return err;
    }
    start = end + 1;
  }
  return {};
}

std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace db_utils
