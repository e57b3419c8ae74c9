// Named SQL resources: pieces of JSON configuration registered under a key,
// each holding named SQL texts with placeholders ("$name$"), and the filling
// of those placeholders with request values as SQL literals.
//
// The registry is process-wide and safe for any thread; registered trees
// are shared, not copied, and must not be changed once registered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace PrjHttpServ {

inline constexpr uint64_t kResFromFile = 0;  // loaded from a file or URL
inline constexpr uint64_t kResFromConf = 1;  // from a plugin's configuration

struct dbresRec {
  uint64_t restype = kResFromFile;
  std::string groupid;
  wrapper::SuperValue conf;  // none when the item had no "conf"
};

// Replaces any entry under the key.
void RegisterDBResEx(std::string_view key, const wrapper::SuperValue& conf, uint64_t restype,
                     std::string_view groupid);
// An array of items ({"id", "conf"}) or an object of items (an item with
// "id" as in an array, else the member itself under its name); returns how
// many were registered.
int64_t RegisterDBResListEx(std::string_view prefix, const wrapper::SuperValue& list, uint64_t restype,
                            std::string_view groupid);
inline int64_t RegisterDBResList(std::string_view prefix, const wrapper::SuperValue& list, uint64_t restype,
                                 std::string_view groupid) {
  return RegisterDBResListEx(prefix, list, restype, groupid);
}
// A resource file document: an array, else its "list", else its "plugins",
// else the document itself is the list.
std::pair<int64_t, corekit::Error> RegisterDBResFromJson(std::string_view prefix, const wrapper::SuperValue& doc,
                                                         uint64_t restype, std::string_view groupid);
std::pair<int64_t, corekit::Error> RegisterDBResFromFile(std::string_view prefix, const std::string& filename,
                                                         uint64_t restype, std::string_view groupid);

// The entry's configuration, or none.
wrapper::SuperValue GetDBRes(std::string_view key);
// The SQL text of the entry (a text member, or an object's "sql") with every
// "$name$" of a parameter filled in one pass: inside a quoted text of the
// template the value's text escaped for that quote, elsewhere the value's
// SQL literal. Parameters: an object of name to value (an object value
// gives its "val"), or an array of {"id","val"}. "" for a missing entry.
// dbtype is the dialect of the datasource the text goes to: "mssql"
// escapes for its sessions without backslash escapes.
std::string GetDBResSQLEx(const wrapper::SuperValue& conf, std::string_view name, const wrapper::SuperValue& params,
                          std::string_view dbtype = "");
std::string GetDBResSQL(std::string_view key, std::string_view name, const wrapper::SuperValue& params,
                        std::string_view dbtype = "");

// Removes the entries of the group with that origin / of the group.
void DBResCleanEx(uint64_t restype, std::string_view groupid);
void DBResClean(std::string_view groupid);

}  // namespace PrjHttpServ
