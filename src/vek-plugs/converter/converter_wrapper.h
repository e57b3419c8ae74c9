// ConverterWrapper holds one stream converter, made from URL-form
// configuration text, and swaps it when the configured "type" changes.
// Without a converter chunks pass unchanged.
//
// Reconfiguration may come from any thread; it waits for chunks being
// converted. The converters themselves take one feeding thread, so each
// wrapper is fed by one thread.
#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "vek-plugs/converter/data_converter.h"

namespace converter {

class ConverterWrapper {
 public:
  ConverterWrapper();
  ~ConverterWrapper();
  ConverterWrapper(const ConverterWrapper&) = delete;
  ConverterWrapper& operator=(const ConverterWrapper&) = delete;

  // The held converter's output for the chunk, or the chunk itself.
  std::pair<std::string, corekit::Error> InputBuf(std::string_view chunk);
  // Empty text: nothing changes. Otherwise the same "type" reconfigures
  // the held converter in place; another type closes it and makes the new
  // one; no type leaves none. A text equal to the last applied one is
  // skipped. A creation error is returned and kept as Warn().
  corekit::Error UpdateConf(std::string_view text);

  // The last creation error text; empty after a successful creation.
  std::string Warn() const;
  // The type name of the held converter (without "converter.").
  std::string Type() const;
  // The held converter, for status pages and tests.
  std::shared_ptr<DataConverter> Converter() const;

 private:
  void drop();  // REQUIRES: lk held for writing

  // All guarded by lk: read while a chunk is converted, written while a
  // configuration is applied.
  std::shared_ptr<DataConverter> c;
  std::string ctype;
  std::string s;  // the last configuration text applied without error
  mutable std::shared_mutex lk;
  std::function<std::pair<std::string, corekit::Error>(std::string_view)> converterFunc;
  std::string warn;
};

std::unique_ptr<ConverterWrapper> NewConverterWrapper();

}  // namespace converter
