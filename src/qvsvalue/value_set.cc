// Typed writing of node values: each setter gives the node the kind of
// the value; shared constants stay as they are.
#include <bit>

#include "qvsvalue/qv_value.h"
#include "qvsvalue/scalar_text.h"

namespace qvsvalue {

void QvValue::SetInt(int64_t v) {
  if (ReadOnly()) return;
  if (DataType != kInt) Reset(kInt);
  simpleV = v;
}

void QvValue::SetString(std::string_view v) {
  if (ReadOnly()) return;
  if (DataType != kString) Reset(kString);
  fstrvalue = QvText::Copy(v);
}

void QvValue::SetRawString(std::string_view escaped) {
  if (ReadOnly()) return;
  if (DataType != kRawString) Reset(kRawString);
  fstrvalue = QvText::Copy(escaped);
}

void QvValue::SetFloat(float v) {
  if (ReadOnly()) return;
  if (DataType != kFloat32) Reset(kFloat32);
  simpleV = std::bit_cast<uint32_t>(v);
}

void QvValue::SetDouble(double v) {
  if (ReadOnly()) return;
  if (DataType == kDateTime) {
    // A bit pattern would be no instant; a float is a day count here.
    SetDelphiTime(v);
    return;
  }
  if (DataType != kFloat64) Reset(kFloat64);
  simpleV = std::bit_cast<int64_t>(v);
}

void QvValue::SetTime(const corekit::Time& t) {
  if (ReadOnly()) return;
  if (DataType != kDateTime) Reset(kDateTime);
  simpleV = UnixNanos(t);
}

void QvValue::SetDelphiTime(QvCommonLib::TDateTime d) {
  if (ReadOnly()) return;
  Reset(kDateTime);
  simpleV = UnixNanos(d.ToTime());
}

void QvValue::SetBool(bool v) { Reset(v ? kTrue : kFalse); }

void QvValue::SetKeyString(std::string_view key, std::string_view v) { SetKey(key, kString)->SetString(v); }
void QvValue::SetKeyInt(std::string_view key, int64_t v) { SetKey(key, kInt)->SetInt(v); }
void QvValue::SetKeyFloat(std::string_view key, float v) { SetKey(key, kFloat32)->SetFloat(v); }
void QvValue::SetKeyDouble(std::string_view key, double v) { SetKey(key, kFloat64)->SetDouble(v); }
void QvValue::SetKeyTime(std::string_view key, const corekit::Time& t) { SetKey(key, kDateTime)->SetTime(t); }
void QvValue::SetKeyBool(std::string_view key, bool v) { SetKeyValue(key, SharedConstant(v ? kTrue : kFalse)); }

void QvValue::SetIndexString(int64_t i, std::string_view v) { SetIndex(i, kString)->SetString(v); }
void QvValue::SetIndexInt(int64_t i, int64_t v) { SetIndex(i, kInt)->SetInt(v); }
void QvValue::SetIndexFloat(int64_t i, float v) { SetIndex(i, kFloat32)->SetFloat(v); }
void QvValue::SetIndexDouble(int64_t i, double v) { SetIndex(i, kFloat64)->SetDouble(v); }
void QvValue::SetIndexTime(int64_t i, const corekit::Time& t) { SetIndex(i, kDateTime)->SetTime(t); }
void QvValue::SetIndexBool(int64_t i, bool v) { SetIndex(i, v ? kTrue : kFalse); }

}  // namespace qvsvalue
