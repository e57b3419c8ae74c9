// Traffic-split groups as the front ends configure them: a list (or
// object) of groups {"id", "strategy" (1), "list"} of members {"id",
// "connstr", "sn", "max"}, and the status page's runtime update of one
// member. A member's connection text gets "{id}" and "{name}" (the
// member's own member of that name) at load; "{{...}}" stays for the
// session.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/bypass/bypass.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace frontbase {

std::string FillMemberConnStr(std::string_view text, const wrapper::SuperValue& member, const std::string& id);

// Each group is loaded in one batch that drops the members it did not
// name; loaded sees every group with an id after its batch. Groups not
// listed are dropped: the answer, by id.
std::vector<std::string> LoadByPassGroups(bypass::ByPassMananger& m,
                                          const wrapper::SuperValue& groups,
                                          const std::function<void(const std::string& gid, const wrapper::SuperValue& g)>& loaded);

// Status type 3: "group", "id", "connstr" (all required, the text taken
// as it is), "sn", "max"; the index page after the update, else the
// error text of the first missing argument.
std::any ByPassUpdate(bypass::ByPassMananger& m, const wrapper::SuperValue& q, const std::any& index);

}  // namespace frontbase
