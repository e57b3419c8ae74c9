#include "hux/plg/plgnet/file_upload_plg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "corekit/files.h"
#include "corekit/immortal.h"
#include "corekit/random.h"
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/http_funcs.h"
#include "hux/goutils/httpmux/serve_mux.h"
#include "hux/goutils/utils/confined_path.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/file_rotate.h"
#include "hux/goutils/utils/random_text.h"
#include "hux/plg/plgbase/msg_history.h"
#include "hux/plg/plgbase/plug_notify.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/conf_apply.h"
#include "hux/plg/plgnet/dir_route.h"
#include "hux/plg/plgnet/multipart_form.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/plgnet/upload_spool.h"

namespace plgnet {
namespace {

namespace fs = std::filesystem;

// Choosing a free name and moving a file into place happen under this
// lock, so two uploads never take the same name; the content is written
// to a temporary file first and renamed into place, so readers never see
// a half-written file.
std::mutex& placeMu() {
  static std::mutex& mu = corekit::Immortal<std::mutex>();
  return mu;
}

// Uploads are spooled inside the root, so a stored file is renamed into
// place, never copied across file systems.
std::string spoolDir(const std::string& home) { return home.empty() ? "." : home; }

// Where a stored name lies relative to the root, for the reply.
std::string belowRoot(const utils::ConfinedPath& where, const std::string& target) {
  return fs::path(target).lexically_relative(where.home).generic_string();
}

// "existsflag" as a decimal integer; text that does not read is 0.
int64_t parsePolicy(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

std::string firstValue(const httpserver::Values& vals, const std::string& key) {
  auto it = vals.find(key);
  return it == vals.end() || it->second.empty() ? std::string() : it->second.front();
}

std::string listText(const std::vector<std::string>* values) {
  std::string out = "[";
  for (size_t i = 0; values && i < values->size(); i++) {
    if (i) out += ' ';
    out += (*values)[i];
  }
  return out + "]";
}

// The route holds the plugin weakly: once it is gone the path answers
// not found.
httpserver::HandlerFunc uploadRoute(std::weak_ptr<NetHttpUploadPlg> weak) {
  return [weak](httpserver::ResponseWriter& w, httpserver::Request& r) {
    if (auto self = weak.lock()) return self->UploadFile(w, r);
    httpserver::NotFound(w, r);
  };
}

}  // namespace

NetHttpUploadPlg::uploadSettings NetHttpUploadPlg::settings() const {
  std::lock_guard lock(mu_);
  return {home, def_existsflag, jsonrespflag, Http_allow_cross_access, max_upload_bytes};
}

void NetHttpUploadPlg::logMessage(bool warn, const std::string& text) {
  plgbase::LogToHistory(*msglst, GetPlugID(), warn, text);
}

corekit::Error NetHttpUploadPlg::ReloadConf(const wrapper::SuperValue& conf) {
  std::weak_ptr<NetHttpUploadPlg> weak = std::static_pointer_cast<NetHttpUploadPlg>(shared_from_this());
  {
    std::lock_guard lock(mu_);
    jsonrespflag = static_cast<int8_t>(conf.AsInt64("json-respflag", 0));
    if (conf.Exists("http-allow-cross-access")) {
      Http_allow_cross_access = corekit::TryStrToBool(conf.StringByName("http-allow-cross-access", ""), false);
    }
    std::string p = conf.StringByName("pattern", "");
    if (!p.empty() && p != pattern) {
      auto mux = httpmux::CheckDefaultHttpServeMux();
      if (uploadRouted) mux->UnRegisterHandleFunc(pattern);
      pattern = p;
      uploadRouted = mux->RegisterHandler(
          pattern, httpserver::OpenToOtherSitesWhen(httpserver::StreamingHandlerOf(uploadRoute(weak)), [weak] {
            auto self = weak.lock();
            return self && self->settings().cross;
          }));
    }
  }
  applyView(conf);
  std::lock_guard lock(mu_);
  def_existsflag = conf.AsInt64("existsflag-def", 1);
  max_upload_bytes = std::max<int64_t>(0, conf.AsInt64("max-upload-bytes", 0));
  return {};
}

void NetHttpUploadPlg::applyView(const wrapper::SuperValue& conf) {
  std::string logText;
  {
    std::lock_guard lock(mu_);
    const std::string oldView = view_pattern;
    bool changed = ApplyConfText(conf, "root", home);
    changed = ApplyConfText(conf, "view-pattern", view_pattern) || changed;
    changed = ApplyConfText(conf, "view-listtype", view_listtype) || changed;
    changed = ApplyConfBool(conf, "view-listfiles", view_listfiles) || changed;
    if (!changed) return;
    if (viewRouted) httpmux::UnHandle(oldView);
    viewRouted = false;
    if (view_pattern.empty()) return;
    if (view_listtype.empty()) view_listtype = "html";
    std::weak_ptr<NetHttpUploadPlg> weak = std::static_pointer_cast<NetHttpUploadPlg>(shared_from_this());
    DirRouteConf rc{view_pattern, home, view_listtype, view_listfiles, [weak] {
                      auto self = weak.lock();
                      return self && self->settings().cross;
                    }};
    logText = DirRouteText(rc);
    viewRouted = httpmux::Handle(view_pattern, NewDirRouteHandler(rc));
  }
  LogInfoMessage("%s", logText);
}

void NetHttpUploadPlg::releaseRoutes() {
  std::lock_guard lock(mu_);
  if (uploadRouted) httpmux::UnHandle(pattern);
  if (viewRouted) httpmux::UnHandle(view_pattern);
  uploadRouted = viewRouted = false;
}

std::pair<std::any, corekit::Error> NetHttpUploadPlg::OnObjectNotify(const std::any&, int64_t event,
                                                                     const std::any& data) {
  return plgbase::HandleObjectNotify(event, data, *this, [this] {
    releaseRoutes();
    Close();
  });
}

void NetHttpUploadPlg::failReply(httpserver::ResponseWriter& w, const uploadSettings& s, const std::string& text) {
  if (s.jsonrespflag == 1) {
    PrjHttpUtils::ResponseJSONValues(&w, corekit::MakeArgs("code", -1, "msg", text));
  } else {
    httpserver::WriteError(w, text, 503);
  }
}

corekit::Error NetHttpUploadPlg::readForm(const uploadSettings& s, httpserver::Request& r, UploadSpool& spool,
                                          bool* tooLarge) {
  if (s.maxUpload > 0 && r.ContentLength > s.maxUpload) {
    *tooLarge = true;
    return {};
  }
  MultipartReader reader(spool);
  if (auto err = reader.Start(r.Header.Get("Content-Type"))) return err;
  std::string chunk;
  int64_t got = 0;
  while (true) {
    if (auto err = r.ReadBodySome(&chunk)) {
      LogWarnMessage("上传中断(%s):%s", r.RemoteAddr, err.Error());
      return err;
    }
    if (chunk.empty()) return reader.Finish();
    got += static_cast<int64_t>(chunk.size());
    if (s.maxUpload > 0 && got > s.maxUpload) {
      *tooLarge = true;
      return {};
    }
    if (auto err = reader.Feed(chunk)) return err;
  }
}

void NetHttpUploadPlg::UploadFile(httpserver::ResponseWriter& w, httpserver::Request& r) {
  const uploadSettings s = settings();
  if (s.cross) PrjHttpUtils::AllowCrossAccessSet(&w);
  UploadSpool spool(spoolDir(s.home), {"upfile", "file"});
  bool tooLarge = false;
  corekit::Error perr = readForm(s, r, spool, &tooLarge);
  if (tooLarge) {
    return httpserver::WriteError(w, corekit::Sprintf("上传内容超过限制:%d字节", s.maxUpload), 413);
  }
  if (spool.StoreError()) {
    LogWarnMessage("存储文件异常:%s", spool.StoreError().Error());
    return failReply(w, s, corekit::Sprintf("存储文件异常:%s", spool.StoreError().Error()));
  }
  if (perr) return failReply(w, s, corekit::Sprintf("解析MultiPartForm出现异常:%s", perr.Error()));
  const UploadSpool::Spooled* part = spool.File("upfile");
  if (!part) part = spool.File("file");
  if (!part) return failReply(w, s, corekit::Sprintf("没有指定上传文件(%s)参数", "upfile"));

  const httpserver::Values query = r.URL.Query();
  const auto formName = spool.Value.find("filename");
  std::string name = firstValue(query, "filename");
  if (name.empty() && formName != spool.Value.end()) {
    name = formName->second.front();
    if (name.empty()) name = utils::RandHexString(24) + ".tmp";
  } else if (name.empty()) {
    name = corekit::PathBase(part->FileName);
  }
  auto [st, failure] = store(s, name, part->Path, firstValue(query, "existsflag"));
  if (!failure.empty()) return failReply(w, s, failure);
  if (!st.moved.empty()) LogInfoMessage("重命名文件, 新文件：%s", st.moved);
  if (auto it = spool.Value.find("copyfile"); it != spool.Value.end() && !it->second.front().empty()) {
    copyStored(s, st.target, it->second.front());
  }
  auto [size, serr] = utils::FileSize(st.target);
  LogInfoMessage("存储文件:%s,  文件大小:%d, existsflag:%d, filenames:%s", st.target, size, st.existsflag,
                 listText(formName == spool.Value.end() ? nullptr : &formName->second));
  PrjHttpUtils::ResponseJSONValues(&w, corekit::MakeArgs("filename", st.replyName, "filesize", size, "fullname",
                                                         st.fullName, "existsflag", st.existsflag, "code", 0));
}

std::pair<NetHttpUploadPlg::stored, std::string> NetHttpUploadPlg::store(const uploadSettings& s,
                                                                         const std::string& name,
                                                                         const std::string& spooled,
                                                                         const std::string& existsParam) {
  auto storeFailure = [](const corekit::Error& err) { return corekit::Sprintf("存储文件异常:%s", err.Error()); };
  auto [where, cerr] = utils::ConfinePath(s.home, name);
  stored st{where.full, name, where.relative, 0, ""};
  if (cerr) return {st, storeFailure(cerr)};
  if (auto err = corekit::ForceCreateFilePath(st.target)) return {st, storeFailure(err)};
  // Every move below is made in the directory the check resolved, opened
  // with no link followed: a link swapped in meanwhile takes nothing out.
  auto [parent, perr] = utils::OpenConfinedParent(s.home, name);
  if (perr) return {st, storeFailure(perr)};
  const int dir = parent.dir.Fd();
  auto leafOf = [](const std::string& path) { return fs::path(path).filename().string(); };
  std::lock_guard lock(placeMu());
  if (corekit::FileIsExists(st.target)) {
    const int64_t policy = existsParam.empty() ? s.def_existsflag : parsePolicy(existsParam);
    st.existsflag = policy;
    if (policy == 0) {
      st.target = utils::NewFileNameIfExistsThenIncSN(st.target);
      st.replyName = st.fullName = belowRoot(where, st.target);
    } else if (policy == 2) {
      st.moved = utils::FileNameAddfix(st.target, "", "_" + corekit::NowIDString() + "_" + utils::RandKeyString(4));
      if (::renameat(dir, parent.leaf.c_str(), dir, leafOf(st.moved).c_str()) != 0) {
        const auto err = corekit::OsError("rename", st.target + " " + st.moved, errno);
        return {st, corekit::Sprintf("文件已经存在, 重命名之前文件异常:%s", err.Error())};
      }
    }
  }
  if (::renameat(AT_FDCWD, spooled.c_str(), dir, leafOf(st.target).c_str()) != 0) {
    return {st, storeFailure(corekit::OsError("rename", spooled + " " + st.target, errno))};
  }
  return {st, ""};
}

void NetHttpUploadPlg::copyStored(const uploadSettings& s, const std::string& target, const std::string& copyfile) {
  const std::string name = plgbase::ReplacePlaceholderForFileName(copyfile);
  auto [where, err] = utils::ConfinePath(s.home, name);
  if (err || corekit::ForceCreateFilePath(where.full)) return;
  // Made fresh in the directory the check resolved (a link there is
  // replaced, never written through).
  auto [parent, perr] = utils::OpenConfinedParent(s.home, name);
  if (perr) return;
  ::unlinkat(parent.dir.Fd(), parent.leaf.c_str(), 0);
  const utils::ConfinedFile dst(
      ::openat(parent.dir.Fd(), parent.leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  std::ifstream src(target, std::ios::binary);
  if (dst.Fd() < 0 || !src) return;
  char buf[65536];
  while (src.read(buf, sizeof buf) || src.gcount() > 0) {
    const char* at = buf;
    for (auto left = static_cast<size_t>(src.gcount()); left > 0;) {
      const ssize_t n = ::write(dst.Fd(), at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      at += n;
      left -= static_cast<size_t>(n);
    }
  }
}

HttpResult NetHttpUploadPlg::OnHttpStatus(PlgHttpRec& rec) {
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 99) {
    auto st = wrapper::NewSVObject();
    {
      std::lock_guard lock(mu_);
      st.SetKeyInt("existsflag-def", def_existsflag);
      st.SetKeyString("home", home);
      st.SetKeyString("pattern", pattern);
      st.SetKeyBool("http-allow-cross-access", Http_allow_cross_access);
      st.SetKeyInt("jsonrespflag", jsonrespflag);
    }
    st.SetKeyString("now", corekit::NowString());
    ReplyStatusObject(rec, st, true);
  } else if (type == 98) {
    if (rec.ClaimReply()) rec.ResponseSyncListNEx(*msglst);
  } else if (type == 1) {
    ReplyEmptyList(rec);
  } else {
    ReplyIndexPage(rec, {{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}});
  }
  return {};
}

}  // namespace plgnet
