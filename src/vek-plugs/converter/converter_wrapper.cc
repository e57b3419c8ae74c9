/*
 * Routes each chunk through converterFunc, which is callable in every state: nullInputBuf at first
 * and after drop, the held converter otherwise. InputBuf calls it under the shared lock, while
 * UpdateConf replaces it together with c and ctype under the exclusive one.
 */
#include "vek-plugs/converter/converter_wrapper.h"

#include <mutex>

#include "corekit/strmap.h"

namespace converter {

ConverterWrapper::ConverterWrapper() : converterFunc(nullInputBuf) {}

ConverterWrapper::~ConverterWrapper() {
  std::unique_lock lock(lk);
  drop();
}

std::pair<std::string, corekit::Error> ConverterWrapper::InputBuf(std::string_view chunk) {
  std::shared_lock lock(lk);
  return converterFunc(chunk);
}

void ConverterWrapper::drop() {
  // Closed explicitly, since a pointer handed out by Converter() can keep the object alive after c
  // is reset.
  if (c) TryClose(c.get());
  c = nullptr;
  ctype.clear();
  converterFunc = nullInputBuf;
}

corekit::Error ConverterWrapper::UpdateConf(std::string_view text) {
  if (text.empty()) return {};
  std::unique_lock lock(lk);
  if (text == s) return {};
  corekit::StrMap conf;
  conf.URLFormDecode(text);
  std::string type = conf.StringByName("type", "");
  if (c) {
    if (type == ctype) {
      c->UpdateConf(conf);
      s = text;
      return {};
    }
    // Dropped before the new one is made, so a failed creation leaves chunks passing unchanged.
    drop();
  }
  if (!type.empty()) {
    auto [made, err] = CreateDataConverterEx(conf);
    if (err) {
      warn = err.Error();
      // Forgetting the text lets the same configuration be tried again.
      s.clear();
      return err;
    }
    c = made;
    ctype = type;
    warn.clear();
    // The raw pointer stays valid because c owns the object and drop replaces both under the lock.
    converterFunc = [conv = made.get()](std::string_view chunk) { return conv->InputBuf(chunk); };
  }
  s = text;
  return {};
}

std::string ConverterWrapper::Warn() const {
  std::shared_lock lock(lk);
  return warn;
}

std::string ConverterWrapper::Type() const {
  std::shared_lock lock(lk);
  return ctype;
}

std::shared_ptr<DataConverter> ConverterWrapper::Converter() const {
  std::shared_lock lock(lk);
  return c;
}

std::unique_ptr<ConverterWrapper> NewConverterWrapper() { return std::make_unique<ConverterWrapper>(); }

}  // namespace converter
