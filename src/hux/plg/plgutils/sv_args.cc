#include "hux/plg/plgutils/sv_args.h"

#include <string>

#include "hux/plg/plgbase/status_page.h"

namespace plgutils {

namespace {

bool Bracketed(const std::string& s) {
  return s.size() > 2 && ((s.front() == '{' && s.back() == '}') || (s.front() == '[' && s.back() == ']'));
}

}  // namespace

std::pair<wrapper::SuperValue, corekit::Error> NewSVArgs(bool pooled, const corekit::Args& args) {
  if (args.empty()) return {};
  if (const auto* sv = std::any_cast<wrapper::SuperValue>(&args[0])) return {*sv, {}};
  if (const auto* s = std::any_cast<std::string>(&args[0]); s && !Bracketed(*s)) {
    if (s->size() <= 2 || s->find('=') == std::string::npos) return {};
    wrapper::SuperValue obj = wrapper::NewSVObject();
    obj.CopyFromURLString(*s);
    return {obj, {}};
  }
  return plgbase::NewSVArgs(pooled, args);
}

}  // namespace plgutils
