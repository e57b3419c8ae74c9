// Ignore lists of the record writers ("a;b,c": columns a request may not
// write). A listed name is matched the way the writers match a member to
// a column (db_utils::FindColumnByName: letter case ignored, Unicode too),
// so no spelling the writers take for a listed column slips past it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"

namespace PrjDBUtils {

// The names of a list cut at "," and ";", blanks trimmed, empty ones left out.
std::vector<std::string> SplitFieldNames(std::string_view names);

// Drops from rec, and from its "__update" and "__insert" objects, every
// member that would write a column the list names.
void RemoveIgnoredFields(wrapper::SuperValue& rec, std::string_view names);

}  // namespace PrjDBUtils
