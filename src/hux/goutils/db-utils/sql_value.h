// SqlValue: one column value of a result row as the client delivered it,
// with conversions that fall back to a default. The client delivers most
// values as bytes (corekit::Bytes); a BIT(1) column is one byte 0 or 1,
// read as a flag. Conversions are pure; a value the conversion does not
// handle writes "UNKONW:%s" with its type name to standard error.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>

#include "corekit/time.h"

namespace db_utils {

struct SqlValue {
  std::any Value;  // none for NULL

  // One-byte 0 / 1 as false / true, other bytes as text, else the value.
  std::any AsVar(const std::any& def) const;
  std::string AsString(std::string_view def) const;
  bool AsBool(bool def) const;
  // Text and bytes read as decimal (a failure is logged); signed integers
  // as they are; a time as Unix nanoseconds.
  int64_t AsInt64(int64_t def) const;
  int64_t AsInt(int64_t def) const { return AsInt64(def); }
  int32_t AsInt32(int32_t def) const { return static_cast<int32_t>(AsInt64(def)); }
  uint8_t AsByte(uint8_t def) const { return static_cast<uint8_t>(AsInt64(def)); }
  // Bytes that do not read give def silently, text that does not read is
  // logged.
  double AsFloat64(double def) const;
  float AsFloat32(float def) const { return static_cast<float>(AsFloat64(def)); }
  // Text read as local time (utils::TryStrToTime); a time as it is.
  corekit::Time AsDateTime(const corekit::Time& def) const;
  // Bytes and text as their bytes, NULL empty, else the GetStrValue text.
  std::string AsBytes() const;
};

}  // namespace db_utils
