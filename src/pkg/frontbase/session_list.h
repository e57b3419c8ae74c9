// The session list of a front end's status page (type 1): the rows the
// front end chose and ordered, each with the members of its status
// template. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"

namespace frontbase {

struct SessionRow {
  std::string sid, user, debug;
  // The status template filled for the session, JSON text; none without
  // a template.
  std::function<std::string()> fill;
};

// {"sn" (1, 2, ...), "id", "user", the members of the filled template
// when it is a JSON object, "debug"} for the rows in order, at most n of
// them and at least one.
wrapper::SuperValue SessionListPage(const std::vector<SessionRow>& rows, int64_t n);

// The same from (fields, session) pairs: the fields' sid, user and the
// step text named by debug; the session's FillRowTemplate.
template <class Row, class S>
wrapper::SuperValue SessionListOf(const std::vector<std::pair<Row, std::shared_ptr<S>>>& rows,
                                  std::string Row::*debug, const std::string& templ, int64_t n) {
  std::vector<SessionRow> page;
  page.reserve(rows.size());
  for (const auto& [r, s] : rows) {
    SessionRow row{r.sid, r.user, r.*debug, nullptr};
    if (!templ.empty()) row.fill = [s = s, &templ] { return s->FillRowTemplate(templ); };
    page.push_back(std::move(row));
  }
  return SessionListPage(page, n);
}

}  // namespace frontbase
