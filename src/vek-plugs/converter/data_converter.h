// Stream converters: objects that take a byte stream in chunks and return,
// for each chunk, the bytes to send on in its place. They are made by type
// name through the factory ("converter." + type) and configured from a
// text map. A converter is fed by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/strmap.h"

namespace converter {

class DataConverter {
 public:
  virtual ~DataConverter() = default;
  // The bytes to send in place of the chunk; the result is the caller's.
  virtual std::pair<std::string, corekit::Error> InputBuf(std::string_view chunk) = 0;
  virtual void UpdateConf(const corekit::StrMap& conf) = 0;
};

// "unkown type": a configuration without "type". Compared by identity.
extern const corekit::Error& ErrUnkownType;

// The chunk unchanged: the conversion while no converter is held.
std::pair<std::string, corekit::Error> nullInputBuf(std::string_view chunk);

// Calls Close when the object offers it.
template <class T>
void TryClose(T* obj) {
  if (auto* c = dynamic_cast<corekit::Closer*>(obj)) c->Close();
}

// The converter named by the map's "type", configured with the whole map.
// Errors: ErrUnkownType, the factory's creation error, or
// corekit::ErrUnsupported (after closing it) when the object made is no
// converter.
std::pair<std::shared_ptr<DataConverter>, corekit::Error> CreateDataConverterEx(const corekit::StrMap& conf);

}  // namespace converter
