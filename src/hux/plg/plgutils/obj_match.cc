#include "hux/plg/plgutils/obj_match.h"

#include <re2/re2.h>

#include "corekit/format.h"
#include "hux/goutils/utils/convert.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/status_page.h"
#include "hux/plg/plgutils/patrol_work.h"
#include "hux/plg/plgutils/sv_args.h"

namespace plgutils {

namespace {

constexpr corekit::Duration kFileEvery = 30 * corekit::Second;

// Whether the first match a search finds is the whole value.
bool WholeMatch(const re2::RE2& re, std::string_view value) {
  re2::StringPiece found;
  if (!re.Match(value, 0, value.size(), re2::RE2::UNANCHORED, &found, 1)) return false;
  return found.data() == value.data() && found.size() == value.size();
}

}  // namespace

std::vector<objMatchItem> ObjMatchPlg::parse(std::string_view text, const std::string& sep) {
  std::vector<objMatchItem> out;
  out.reserve(1024);
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    std::string_view line = text.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p);
    p = e == std::string_view::npos ? text.size() : e + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.starts_with("# ")) continue;
    objMatchItem item;
    const size_t at = sep.empty() ? std::string_view::npos : line.find(sep);
    item.matchVal = std::string(line.substr(0, at));
    if (at != std::string_view::npos) item.data = std::string(line.substr(at + sep.size()));
    auto re = std::make_shared<re2::RE2>(item.matchVal, opts);
    if (!re->ok()) {
      // Taken as plain text it would silently stop meaning what was written.
      logWarn(corekit::Sprintf("正则表达式无效, 已忽略:%s, err:%s", item.matchVal, re->error()));
      continue;
    }
    item.regex = std::move(re);
    out.push_back(std::move(item));
  }
  return out;
}

void ObjMatchPlg::logWarn(const std::string& text) { plgbase::LogToHistory(*msglst, GetPlugID(), true, text); }

void ObjMatchPlg::ReloadFromText(std::string_view text) {
  if (text.empty()) return;
  std::string sep;
  {
    std::lock_guard lock(confMu_);
    sep = rowSep;
  }
  std::unique_lock lock(lk);
  lst = parse(text, sep);
}

void ObjMatchPlg::ReloadFromFile() {
  std::string file;
  {
    std::lock_guard lock(confMu_);
    file = filename;
  }
  if (file.empty()) return;
  auto [text, err] = utils::ReadFile(file);
  if (!err) ReloadFromText(text);
}

size_t ObjMatchPlg::PatternCount() const {
  std::shared_lock lock(lk);
  return lst.size();
}

std::any ObjMatchPlg::GetValue(int64_t code, const corekit::Args& args) {
  if (code != 0 && code != 10) return corekit::NewError(corekit::Sprintf("非法的itype:%d", code));
  const std::string value = args.empty() ? std::string() : utils::GetStrValue(args[0], "");
  if (value.empty()) return corekit::NewError("非法参数");
  std::shared_lock lock(lk);
  for (const auto& item : lst) {
    if (item.regex ? WholeMatch(*item.regex, value) : item.matchVal == value) return item.data;
  }
  return std::string();
}

std::any ObjMatchPlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [q, err] = NewSVArgs(false, args);
  const int64_t type = q ? q.AsInt64("type", 0) : 0;
  if (type == 1) {
    auto rows = wrapper::NewSVArray();
    std::shared_lock lock(lk);
    for (const auto& item : lst) {
      auto row = rows.AppendObject();
      row.SetKeyString("match", item.matchVal);
      row.SetKeyString("data", item.data);
    }
    return rows;
  }
  if (type == 95) {
    ReloadFromFile();
    return corekit::Sprintf("{\"code\":0,\"cnt\":%d}", static_cast<int64_t>(PatternCount()));
  }
  if (type == 98) return msglst;
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    st.SetKeyString("now", utils::NowString());
    st.SetKeyInt("object-cnt", static_cast<int64_t>(PatternCount()));
    return st;
  }
  return corekit::Bytes(plgbase::IndexPage({{"status?type=99", "status"},
                                            {"status?type=98&n=100&searchval=", "msglist"},
                                            {"status?type=95", "reload"},
                                            {"status?type=1&n=100&searchval=", "lst"}}));
}

corekit::Error ObjMatchPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return {};
  {
    std::lock_guard lock(confMu_);
    if (!configured) {
      configured = true;
      msglst->ConfigMaxSize(1024);
    }
    rowSep = conf.StringByName("row-sep", " ");
    filename = conf.StringByName("file", "");
  }
  ReloadFromFile();
  if (conf.Exists("srcText")) ReloadFromText(conf.StringByName("srcText", ""));
  std::weak_ptr<ObjMatchPlg> weak = std::static_pointer_cast<ObjMatchPlg>(shared_from_this());
  AddPatrolWork(GetPlugID(), kFileEvery, [weak] {
    if (auto self = weak.lock(); self && !self->IsRelease()) self->ReloadFromFile();
  });
  return {};
}

corekit::Error ObjMatchPlg::Close() {
  DelPatrolWork(GetPlugID());
  return PlgBase::Close();
}

std::pair<std::any, corekit::Error> CreateObjMatchPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<ObjMatchPlg>(args);
}

}  // namespace plgutils
