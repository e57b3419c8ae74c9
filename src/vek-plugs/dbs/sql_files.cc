/*
 * Finds SQL files by type and name, reads them, brings their text to UTF-8 and caches it. A lookup
 * picks a directory, confines the name to it, asks the cache under the resolved path and only on a
 * miss opens and decodes the file. Settings are copied out under their own mutex, and each cache
 * item has another, so file reading happens under neither.
 */
#include "vek-plugs/dbs/sql_files.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>

#include "corekit/clip_text.h"
#include "corekit/format.h"
#include "hux/goutils/utils/confined_path.h"
#include "vek-plugs/dbs/sql_fill.h"

namespace dbs {
namespace {

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// Looks for a lead byte 0x81-0xFE followed by a byte 0x40-0xFE other than 0xF7. A high byte at the
// very end has no partner and does not count, so "select 1 \xb0" is left unconverted.
bool HasGBKPair(std::string_view b) {
  for (size_t i = 0; i < b.size(); i++) {
    const auto c = static_cast<uint8_t>(b[i]);
    if (c < 0x80 || i + 1 >= b.size()) continue;
    const auto n = static_cast<uint8_t>(b[i + 1]);
    if (c >= 0x81 && c <= 0xFE && n >= 0x40 && n <= 0xFE && n != 0xF7) return true;
  }
  return false;
}

std::string StoredText(const std::pair<std::any, bool>& loaded) {
  const auto* s = loaded.second ? std::any_cast<std::string>(&loaded.first) : nullptr;
  return s ? *s : std::string();
}

}  // namespace

std::pair<std::string, corekit::Error> ReadAll(std::istream& r) {
  std::string out;
  out.reserve(512);
  // The last read of a stream falls short and fails but still delivers bytes, which is why gcount
  // is asked too: 5000 bytes arrive as 4096 and then 904.
  char buf[4096];
  while (r.read(buf, sizeof buf) || r.gcount() > 0) out.append(buf, static_cast<size_t>(r.gcount()));
  if (r.bad()) return {out, corekit::NewError("read error")};
  return {out, {}};
}

std::pair<std::string, corekit::Error> GBK2Utf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {"", corekit::NewError("GBK conversion unavailable")};
  // Only a first guess at the size; the loop doubles it when iconv reports E2BIG.
  std::string out(bytes.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = out.data();
  size_t oLeft = out.size();
  corekit::Error err;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      // The offset is taken before the resize, which may move the buffer and leave the old output
      // pointer dangling.
      const size_t used = out.size() - oLeft;
      out.resize(out.size() * 2);
      o = out.data() + used;
      oLeft = out.size() - used;
      continue;
    }
    // iconv stops at the sequence it cannot convert, so the bytes consumed so far give its
    // position.
    err = corekit::Errorf("GBK转换失败, 位置:%d", static_cast<int64_t>(bytes.size() - inLeft));
    break;
  }
  iconv_close(cd);
  if (err) return {"", err};
  out.resize(out.size() - oLeft);
  return {out, {}};
}

std::pair<std::string, corekit::Error> FileText(std::string bytes) {
  // The mark is tested first because multi-byte UTF-8 also looks like GBK pairs; marked text must
  // never reach the conversion.
  if (bytes.compare(0, kBOM.size(), kBOM) == 0) return {bytes.substr(kBOM.size()), {}};
  if (!HasGBKPair(bytes)) return {std::move(bytes), {}};
  return GBK2Utf8(bytes);
}

std::string WithoutBOM(std::string bytes) {
  if (bytes.compare(0, kBOM.size(), kBOM) == 0) bytes.erase(0, kBOM.size());
  return bytes;
}

std::string LoadStringFromFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  auto [bytes, err] = ReadAll(f);
  if (err) return "";
  return WithoutBOM(std::move(bytes));
}

void SQLFileloader::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf) return;
  // An absent "home" keeps the present one, while an empty one clears it.
  if (conf.Exists("home")) {
    std::lock_guard lock(mu_);
    sqlhome = conf.StringByName("home", "");
  }
  wrapper::SuperValue types = conf.ValueByName("typemap");
  if (types && types.IsObject()) {
    // Entries are added or overwritten one by one; a type missing from the new map keeps its
    // directory.
    types.Range([&](std::string_view k, const wrapper::SuperValue& v) {
      sqltypemap.Store(std::string(k), v.String());
      return true;
    });
  }
}

std::pair<std::string, corekit::Error> SQLFileloader::GetSQL(const std::string& type, const std::string& name) {
  // A name comes back in the reply: only its start.
  const std::string shown = corekit::ClipText(name, 64);
  if (name.size() > kMaxNameBytes || type.size() > kMaxTypeBytes) {
    return {"", corekit::Errorf("非法的SQL文件名[%s]", shown)};
  }
  std::string home;
  {
    std::lock_guard lock(mu_);
    home = sqlhome;
  }
  std::string dir = StoredText(sqltypemap.Load(type));
  if (dir.empty()) dir = home;
  auto [path, perr] = utils::ConfinePath(dir, name);
  std::error_code ec;
  // The home is tried when the type's directory refuses the name or lacks the file. From here on
  // dir is the directory that was chosen, and the open below relies on that.
  if (dir != home && (perr || !std::filesystem::exists(path.full, ec))) {
    dir = home;
    std::tie(path, perr) = utils::ConfinePath(home, name);
  }
  if (perr) return {"", corekit::Errorf("非法的SQL文件名[%s]", shown)};
  // Every spelling of one file is one entry.
  const std::shared_ptr<KvItem> item = sqllst.Get(path.full, kKeep);
  {
    // A hit returns without touching the file, so an edited file shows only after a reload or once
    // its entry has gone.
    std::lock_guard ilock(item->mu);
    if (item->Val) return {*item->Val, {}};
  }
  auto [opened, file, oerr] = utils::OpenConfined(dir, name, O_RDONLY);
  // An error with code 0 is replied as a bad name, one with a code as a failed read.
  if (oerr && oerr.Code() == 0) return {"", corekit::Errorf("非法的SQL文件名[%s]", shown)};
  if (oerr) return {"", corekit::Errorf("读取SQL文件[%s]失败", shown)};
  auto [bytes, rerr] = file.ReadAll(kMaxStatementBytes);
  if (rerr) return {"", corekit::Errorf("读取SQL文件[%s]失败:%s", shown, rerr.Error())};
  auto [text, cerr] = FileText(std::move(bytes));
  // Half a statement is worse than none: the file is refused whole.
  if (cerr) return {"", corekit::Errorf("SQL文件[%s]不是有效的GBK文本:%s", shown, cerr.Error())};
  // An empty text is not kept, so such a file is read again on the next request.
  if (!text.empty()) sqllst.Store(opened.full, item, text, {});
  return {text, {}};
}

void SQLFileloader::Reload() { sqllst.Clear(); }

}  // namespace dbs
