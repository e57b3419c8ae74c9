// SQL files of the endpoint plugin: the loader that finds a file by type
// and name under its directories and keeps the texts it read, and the text
// rules of a file (a UTF-8 byte-order mark is dropped, GBK text is
// converted to UTF-8). Thread-safe.
#pragma once

#include <chrono>
#include <istream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/sync_map_group.h"
#include "vek-plugs/dbs/kv_cache.h"

namespace dbs {

class SQLFileloader {
 public:
  // "home" and "typemap"; none changes nothing.
  void ReloadConf(const wrapper::SuperValue& conf);
  // Longest file name and type a request may give.
  static constexpr size_t kMaxNameBytes = 1024;
  static constexpr size_t kMaxTypeBytes = 256;
  // The text of the file, cached under the file it resolves to once read,
  // so that every spelling of one file is one entry. The name is looked
  // for below the type's directory, then below the home, and must resolve
  // inside the one it is found in, and is opened from it with no link
  // followed (utils::OpenConfined); no home, no file. A file larger than
  // a statement may be, or GBK that does not convert, is refused too.
  std::pair<std::string, corekit::Error> GetSQL(const std::string& type, const std::string& name);
  // Forgets the texts read; the directories stay.
  void Reload();
  size_t CachedEntries() const { return sqllst.Size(); }

 private:
  // Texts stay until a reload (or until room is made for others).
  static constexpr std::chrono::hours kKeep{24 * 365};
  mutable std::mutex mu_;
  std::string sqlhome;              // guarded by mu_
  utils::GSyncMapGroup sqltypemap;  // type -> directory text
  KvCache sqllst;                   // resolved path -> text
};

// The file's text without a leading byte-order mark; "" when unreadable.
std::string LoadStringFromFile(const std::string& path);
// The bytes without a leading byte-order mark.
std::string WithoutBOM(std::string bytes);
// GBK bytes as UTF-8; an error at the first sequence that does not convert.
std::pair<std::string, corekit::Error> GBK2Utf8(std::string_view bytes);
// Every byte of the stream.
std::pair<std::string, corekit::Error> ReadAll(std::istream& r);
// The text of a file's bytes: without a byte-order mark, converted from
// GBK when a GBK pair occurs (an error when the conversion fails), else
// unchanged.
std::pair<std::string, corekit::Error> FileText(std::string bytes);

}  // namespace dbs
