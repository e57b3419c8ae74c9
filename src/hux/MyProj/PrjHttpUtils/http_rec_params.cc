// Parameter getters of HttpRec: texts from the JSON body first, numbers
// and times from the URL query first.
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"

namespace PrjHttpUtils {

// A missing key, a key without values and an empty first value all give "", so "?n=" acts like no
// n at all and the getters go on to their next source.
std::string HttpRec::queryValue(const std::string& name) {
  const httpserver::Values& q = URLQuery();
  auto it = q.find(name);
  return it == q.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string HttpRec::QryAsStringEx(const std::string& name, std::string_view def, bool remove) {
  if (Req) {
    std::string found;
    // Presence in the body decides, not content: {"s":""} gives "" even with ?s=q. Removal touches
    // Req only; a query value stays.
    if (Req.CheckExistsStrFunc(name, [&](const std::string& v) { found = v; })) {
      if (remove && Req.IsObject()) Req.RemoveKey(name);
      return found;
    }
  }
  std::string v = queryValue(name);
  return v.empty() ? std::string(def) : v;
}

int64_t HttpRec::QryAsInt(const std::string& name, int64_t def) {
  std::string v = queryValue(name);
  // A query text that does not convert gives def without trying the body: ?bad=abc with {"bad":9}
  // gives def.
  if (!v.empty()) return corekit::StrToIntDef(v, def);
  return Req ? Req.IntByPath(name, def) : def;
}

int64_t HttpRec::QryAsInt64(const std::string& name, int64_t def) {
  std::string v = queryValue(name);
  if (!v.empty()) return corekit::StrToInt64Def(v, def);
  return Req ? Req.Int64ByPath(name, def) : def;
}

double HttpRec::QryAsFloat64(const std::string& name, double def) {
  std::string v = queryValue(name);
  if (v.empty()) {
    if (!Req) return def;
    // The body value passes through text, so "1.5" in quotes converts too; a missing one becomes
    // "" and ends as def.
    v = Req.StringByPath(name, "");
  }
  return corekit::StrToFloat64Def(v, def);
}

corekit::Time HttpRec::QryAsDateTime(const std::string& name, const corekit::Time& def) {
  std::string v = queryValue(name);
  // def supplies both the fallback and the location in which the text is read.
  if (!v.empty()) return corekit::TryStrToTime(v, def.Location(), def);
  return Req ? Req.AsDateTime(name, def) : def;
}

bool HttpRec::QryAsBool(const std::string& name, bool def) {
  // Goes through the text getter, so here the body comes before the query, unlike the numbers.
  return corekit::TryStrToBool(QryAsStringEx(name, "", false), def);
}

}  // namespace PrjHttpUtils
