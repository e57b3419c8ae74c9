/*
 * Turns the first request argument into a value tree and builds index pages from links. NewSVArgs
 * tries one argument type after another and answers none, without an error, when nothing fits; an
 * error comes only from parsing bracketed text. IndexPage goes through AppendIndexLink, so both
 * give the same markup.
 */
#include "hux/plg/plgbase/status_page.h"

#include <memory>

#include "corekit/bytes.h"
#include "corekit/strmap.h"
#include "hux/MyProj/PrjHttpUtils/html_pages.h"

namespace plgbase {
namespace {

bool Bracketed(std::string_view s) {
  // The size test leaves out "{}" and "[]", which therefore give none instead of an empty tree.
  return s.size() > 2 && ((s.front() == '{' && s.back() == '}') || (s.front() == '[' && s.back() == ']'));
}

const corekit::StrMap* StrMapOf(const std::any& v) {
  // any_cast matches the exact type only, so each way of passing a map needs its own test. A null
  // pointer comes back as null and ends as none.
  if (const auto* m = std::any_cast<corekit::StrMap>(&v)) return m;
  if (const auto* p = std::any_cast<corekit::StrMap*>(&v)) return *p;
  if (const auto* p = std::any_cast<const corekit::StrMap*>(&v)) return *p;
  if (const auto* p = std::any_cast<std::shared_ptr<corekit::StrMap>>(&v)) return p->get();
  return nullptr;
}

}  // namespace

std::pair<wrapper::SuperValue, corekit::Error> NewSVArgs(bool pooled, const corekit::Args& args) {
  if (args.empty()) return {};
  const std::any& first = args[0];
  if (const auto* sv = std::any_cast<wrapper::SuperValue>(&first)) {
    if (!*sv) return {};
    return {sv->CloneCache(pooled), {}};
  }
  if (const corekit::StrMap* m = StrMapOf(first)) {
    wrapper::SuperValue obj = wrapper::NewSVObjectCache(pooled);
    for (const auto& [k, v] : *m) obj.SetKeyString(k, v);
    return {obj, {}};
  }
  if (const auto* s = std::any_cast<std::string>(&first)) {
    // Tested before "=", so that JSON with an equals sign inside, such as {"a":"x=y"}, is parsed
    // as JSON and not as URL-form text.
    if (Bracketed(*s)) return wrapper::NewSVFromBufCache(*s, pooled);
    if (s->size() > 2 && s->find('=') != std::string::npos) {
      wrapper::SuperValue obj = wrapper::NewSVObjectCache(pooled);
      obj.CopyFromURLString(*s);
      return {obj, {}};
    }
    return {};
  }
  if (const auto* b = std::any_cast<corekit::Bytes>(&first)) {
    if (Bracketed(b->view())) return wrapper::NewSVFromBufCache(b->view(), pooled);
  }
  return {};
}

void AppendIndexLink(std::string& page, std::string_view link, std::string_view caption) {
  page += PrjHttpUtils::IndexLine(link, caption);
}

std::string IndexPage(IndexLinks links) {
  std::string page;
  for (const auto& [link, caption] : links) AppendIndexLink(page, link, caption);
  return page;
}

}  // namespace plgbase
