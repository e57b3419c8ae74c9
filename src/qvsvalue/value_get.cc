// Typed reading of node values: each getter converts from every kind it
// understands and gives the caller's default for the others.
#include <bit>
#include <cmath>

#include "QvCommonLib/json_escape.h"
#include "QvCommonLib/number_parse.h"
#include "corekit/duration.h"
#include "qvsvalue/json_writer.h"
#include "qvsvalue/qv_value.h"
#include "qvsvalue/scalar_text.h"
#include "qvsvalue/time_text.h"

namespace qvsvalue {

namespace {

bool IsText(ValueType t) { return t == kString || t == kRawString; }

}  // namespace

int64_t QvValue::IntDef(int64_t def) const {
  switch (DataType) {
    case kString:
    case kRawString: {
      int64_t v;
      return QvCommonLib::TryParseInt64(fstrvalue.view(), &v) ? v : def;
    }
    case kInt:
    case kDateTime: return simpleV;
    case kFloat32:
    case kFloat64: return FloatToInt(DoubleDef(0));
    case kTrue: return 1;
    case kFalse: return 0;
    default: return def;
  }
}

double QvValue::DoubleDef(double def) const {
  switch (DataType) {
    case kString:
    case kRawString: return QvCommonLib::StrToFloatDef(fstrvalue.view(), def);
    case kInt:
    case kDateTime: return static_cast<double>(simpleV);
    case kFloat32: return std::bit_cast<float>(static_cast<uint32_t>(simpleV));
    case kFloat64: return std::bit_cast<double>(simpleV);
    case kTrue: return 1;
    case kFalse: return 0;
    default: return def;
  }
}

float QvValue::FloatDef(float def) const {
  switch (DataType) {
    case kString:
    case kRawString:
    case kInt:
    case kDateTime:
    case kFloat32:
    case kFloat64:
    case kTrue:
    case kFalse: return ToFloat32(DoubleDef(def));
    default: return def;
  }
}

bool QvValue::BoolDef(bool def) const {
  switch (DataType) {
    case kString:
    case kRawString: return EqualFoldASCII(fstrvalue.view(), "true");
    case kInt:
    case kDateTime: return simpleV > 0;
    case kFloat32:
    case kFloat64: return DoubleDef(0) > 0;
    case kTrue: return true;
    case kFalse: return false;
    default: return def;
  }
}

std::string QvValue::StringDef(std::string_view def) {
  std::string out;
  switch (DataType) {
    case kObject:
    case kArray: formatValue(this, 0, false, out, 0); return out;
    case kRawString: {
      QvCommonLib::UnEscapeStr(fstrvalue.view(), false, out);
      fstrvalue = QvText::Copy(out);
      DataType = kString;
      return out;
    }
    case kString: return std::string(fstrvalue.view());
    case kInt: AppendIntText(out, simpleV); return out;
    case kFloat32:
    case kFloat64: AppendFloatText(out, DoubleDef(0)); return out;
    case kDateTime: AppendLocalClock(out, simpleV); return out;
    case kBinary: AppendBinaryText(out, ExtType_, fstrvalue.view()); return out;
    case kNull: return "null";
    case kTrue: return "true";
    case kFalse: return "false";
    default: return std::string(def);
  }
}

QvCommonLib::TDateTime QvValue::DateTimeDef(QvCommonLib::TDateTime def) const {
  switch (DataType) {
    case kString:
    case kRawString: {
      auto t = ParseDateTimeText(fstrvalue.view());
      return t ? QvCommonLib::Time2DelphiTime(*t) : def;
    }
    case kInt:
    case kFloat32:
    case kFloat64: return DoubleDef(0);
    case kDateTime: return QvCommonLib::Time2DelphiTime(corekit::Time::FromUnixNano(simpleV));
    default: return def;
  }
}

corekit::Time QvValue::TimeValueDef(const corekit::Time& def) const {
  switch (DataType) {
    case kString:
    case kRawString: return ParseTimeText(fstrvalue.view()).value_or(def);
    case kInt:
    case kDateTime: return corekit::Time::FromUnixNano(simpleV);
    case kFloat32:
    case kFloat64: return QvCommonLib::TDateTime(DoubleDef(0)).ToTime();
    default: return def;
  }
}

corekit::Duration QvValue::Duration(corekit::Duration def) {
  if (IsText(DataType)) return corekit::ParseStandardDuration(StringDef("")).value_or(def);
  if (DataType == kInt) return simpleV;
  return def;
}

std::string QvValue::StringByPath(std::string_view def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->StringDef(def) : std::string(def);
}
int64_t QvValue::IntByPath(int64_t def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->IntDef(def) : def;
}
bool QvValue::BoolByPath(bool def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->BoolDef(def) : def;
}
float QvValue::FloatByPath(float def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->FloatDef(def) : def;
}
double QvValue::DoubleByPath(double def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->DoubleDef(def) : def;
}
QvCommonLib::TDateTime QvValue::DateTimeByPath(QvCommonLib::TDateTime def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->DateTimeDef(def) : def;
}
corekit::Time QvValue::TimeValueByPath(const corekit::Time& def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->TimeValueDef(def) : def;
}
corekit::Duration QvValue::DurationByPath(corekit::Duration def, PathNames names) const {
  QvValue* v = ValueByPath(names);
  return v ? v->Duration(def) : def;
}

std::string QvValue::StringByName(std::string_view name, std::string_view def) const {
  return StringByPath(def, PathNames(&name, 1));
}
int64_t QvValue::IntByName(std::string_view name, int64_t def) const { return IntByPath(def, PathNames(&name, 1)); }
bool QvValue::BoolByName(std::string_view name, bool def) const { return BoolByPath(def, PathNames(&name, 1)); }
float QvValue::FloatByName(std::string_view name, float def) const { return FloatByPath(def, PathNames(&name, 1)); }
double QvValue::DoubleByName(std::string_view name, double def) const {
  return DoubleByPath(def, PathNames(&name, 1));
}
corekit::Time QvValue::TimeByName(std::string_view name, const corekit::Time& def) const {
  return TimeValueByPath(def, PathNames(&name, 1));
}
corekit::Duration QvValue::DurationByName(corekit::Duration def, std::string_view name) const {
  return DurationByPath(def, PathNames(&name, 1));
}
QvCommonLib::TDateTime QvValue::AsDateTime(std::string_view name, QvCommonLib::TDateTime def) const {
  return DateTimeByPath(def, PathNames(&name, 1));
}

int64_t QvValue::IntByIndex(int64_t i, int64_t def) const {
  QvValue* v = ValueByIndex(i);
  return v ? v->IntDef(0) : def;
}
std::string QvValue::StringByIndex(int64_t i, std::string_view def) const {
  QvValue* v = ValueByIndex(i);
  return v ? v->StringDef("") : std::string(def);
}
bool QvValue::BoolByIndex(int64_t i, bool def) const {
  QvValue* v = ValueByIndex(i);
  return v ? v->BoolDef(false) : def;
}
float QvValue::FloatByIndex(int64_t i, float def) const {
  QvValue* v = ValueByIndex(i);
  return v ? v->FloatDef(0) : def;
}
double QvValue::DoubleByIndex(int64_t i, double def) const {
  QvValue* v = ValueByIndex(i);
  return v ? v->DoubleDef(0) : def;
}

}  // namespace qvsvalue
