// SQL files of the endpoint plugin: the loader that finds a file by type
// and name under its directories and keeps the texts it read, and the text
// rules of a file (a UTF-8 byte-order mark is dropped, GBK text is
// converted to UTF-8). Thread-safe.
#pragma once

#include <istream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace dbs {

class SQLFileloader {
 public:
  // "home" and "typemap"; none changes nothing.
  void ReloadConf(const wrapper::SuperValue& conf);
  // The text of the file, cached under (type, name) once read. The name
  // is looked for below the type's directory, then below the home, and
  // must resolve inside the one it is found in (utils::ConfinePath); no
  // home, no file. A GBK file that does not convert is refused too.
  std::pair<std::string, corekit::Error> GetSQL(const std::string& type, const std::string& name);
  // Forgets the texts read; the directories stay.
  void Reload();

 private:
  mutable std::mutex mu_;
  std::string sqlhome;           // guarded by mu_
  utils::GSyncMapGroup sqltypemap;  // type -> directory text
  utils::GSyncMapGroup sqllst;      // "type-name" -> text
};

// The file's text without a leading byte-order mark; "" when unreadable.
std::string LoadStringFromFile(const std::string& path);
// GBK bytes as UTF-8; an error at the first sequence that does not convert.
std::pair<std::string, corekit::Error> GBK2Utf8(std::string_view bytes);
// Every byte of the stream.
std::pair<std::string, corekit::Error> ReadAll(std::istream& r);
// The text of a file's bytes: without a byte-order mark, converted from
// GBK when a GBK pair occurs (an error when the conversion fails), else
// unchanged.
std::pair<std::string, corekit::Error> FileText(std::string bytes);

}  // namespace dbs
