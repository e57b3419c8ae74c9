// GetFromInstance: one bound source text with the scheme's object (made
// through the factory as "getfrom.instance.<scheme>" with the argument
// text, e.g. a shared Redis client) kept between fetches.
//
// Thread-safe: fetches of one instance run in parallel under its read
// lock; Update and Close wait for them. A fetch function must not call
// Update or Close of the instance that called it.
#pragma once

#include <any>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/getfrom/getfrom.h"

namespace getfrom {

class GetFromInstance {
 public:
  GetFromInstance() = default;
  // Releases the scheme object like Close.
  ~GetFromInstance();
  GetFromInstance(const GetFromInstance&) = delete;
  GetFromInstance& operator=(const GetFromInstance&) = delete;

  // Binds the source text: (scheme, argument, changed). The same text with
  // a function found changes nothing; another text releases the old scheme
  // object first. "" unbinds.
  std::tuple<std::string, std::string, bool> Update(const std::string& source);
  // Releases the scheme object and unbinds; the source text stays.
  void Close();
  // Whether a fetch function was found when the source was bound.
  bool Valid();
  std::string GetS();
  // (scheme, argument).
  std::pair<std::string, std::string> GetConf();

  // Fetches with (scheme object, v), or (v) without an object. Without a
  // function found at Update the scheme is looked up again now.
  std::pair<std::string, corekit::Error> GetFromArg(const std::any& v);
  // GetFromArg(the bound argument text).
  std::pair<std::string, corekit::Error> GetFrom();
  // GetFromArg(text after "://") when the text's scheme is the bound one,
  // else "invalid <scheme>!=<bound scheme>".
  std::pair<std::string, corekit::Error> GetFromS(std::string_view source);
  // Fetches with the scheme object (if any) followed by values.
  std::pair<std::string, corekit::Error> GetFromArgs(const corekit::Args& values);

 private:
  // REQUIRES: lk held.
  std::pair<std::string, corekit::Error> Fetch(corekit::Args args);
  // REQUIRES: lk held exclusively.
  void closeInner();

  std::shared_mutex lk;
  std::any obj;     // guarded by lk
  std::string id;   // guarded by lk
  std::string arg;  // guarded by lk
  std::string s;    // guarded by lk
  FuncGetFrom fn;   // guarded by lk
};

std::shared_ptr<GetFromInstance> NewGetFromInstance();

}  // namespace getfrom
