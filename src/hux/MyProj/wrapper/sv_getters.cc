// Getters with defaults. The default stands for a missing node; whether
// it also stands for text that does not read, or for kinds without a
// value of the asked type, differs per getter and callers rely on it.
#include "QvCommonLib/date_time.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/key_record.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_internal.h"
#include "hux/goutils/utils/number_text.h"
#include "hux/goutils/utils/time_helpers.h"
#include "qvsvalue/json_writer.h"

namespace wrapper {

using qvsvalue::QvValue;

namespace {

// The text of a text node (decoding a raw string once).
std::string TextOf(QvValue* n) { return n->StringDef(""); }

int64_t Int64Of(QvValue* n, int64_t def) {
  if (n == nullptr) return def;
  return IsTextNode(n) ? corekit::StrToInt64Def(TextOf(n), def) : n->IntDef(0);
}

int64_t DecimalOf(QvValue* n, int64_t def, int64_t otherDef) {
  if (n == nullptr) return def;
  return IsTextNode(n) ? corekit::StrToIntDef(TextOf(n), def) : n->IntDef(otherDef);
}

double Float64Of(QvValue* n, double def) {
  if (n == nullptr) return def;
  return IsTextNode(n) ? corekit::StrToFloat64Def(TextOf(n), def) : n->DoubleDef(0);
}

float Float32Of(QvValue* n, float def) {
  if (n == nullptr) return def;
  return IsTextNode(n) ? utils::StrToFloat32Def(TextOf(n), def) : n->FloatDef(0);
}

bool BoolOf(QvValue* n, bool def) {
  if (n == nullptr) return def;
  return IsTextNode(n) ? corekit::TryStrToBool(TextOf(n), def) : n->BoolDef(false);
}

// The text form of every kind read as a truth word.
bool TruthWordOf(QvValue* n, bool def) {
  return n == nullptr ? def : corekit::TryStrToBool(n->StringDef(""), def);
}

std::string DefText(std::string_view d) { return std::string(d); }
std::string DefText(int64_t d) { return std::to_string(d); }
std::string DefText(double d) { return corekit::Sprintf("%g", d); }
std::string DefText(bool d) { return d ? "true" : "false"; }
std::string DefText(const corekit::Time&) { return ""; }

// The member of the key, the ask told to the watcher.
template <class D>
QvValue* Member(const SuperValue& h, std::string_view key, std::string_view kind, const D& def) {
  if (KeyRecord* r = WatcherOf(h.Val())) r->Asked(key, kind, DefText(def));
  return h.Val() ? h.Val()->ValueByName(key) : nullptr;
}

// The node at the path, its ask told to the watcher: a first step with
// more below it holds members, of no kind of its own.
template <class D>
QvValue* AtPath(const SuperValue& h, std::string_view path, std::string_view kind, const D& def) {
  if (KeyRecord* r = WatcherOf(h.Val())) {
    const size_t dot = path.find('.');
    if (dot != std::string_view::npos) r->Asked(path.substr(0, dot), "value", "");
    r->Asked(path, kind, DefText(def));
  }
  return h.innerFindByPath(path);
}

// StringDef without the handle's own JSON rules.
std::string PlainTextOf(QvValue* n, std::string_view def) { return n ? n->StringDef("") : std::string(def); }

}  // namespace

std::string qvvalueToStr(QvValue* node, std::string_view def) {
  if (node == nullptr) return std::string(def);
  if (node->Type() == qvsvalue::kObject || node->Type() == qvsvalue::kArray) {
    std::string out;
    qvsvalue::formatValue(node, 2, true, out, 0);
    return out;
  }
  return node->StringDef(def);
}

std::any qvvalueToVar(QvValue* node) {
  if (node == nullptr) return std::any();
  switch (node->Type()) {
    case qvsvalue::kNull: return std::any();
    case qvsvalue::kObject:
    case qvsvalue::kArray: {
      std::string out;
      qvsvalue::Value2Json(node, 2, false, out);
      return out;
    }
    case qvsvalue::kInt: return node->IntDef(0);
    case qvsvalue::kFloat32:
    case qvsvalue::kFloat64: return node->DoubleDef(0);
    case qvsvalue::kDateTime: return QvCommonLib::TDateTime(node->DateTimeDef(-1)).ToTime();
    case qvsvalue::kBinary: return corekit::Bytes(node->Binary());
    case qvsvalue::kTrue: return true;
    case qvsvalue::kFalse: return false;
    default: return node->StringDef("");
  }
}

corekit::Time valAsDateTime(QvValue* node, const corekit::Time& def) {
  if (node == nullptr) return def;
  if (IsTextNode(node)) return corekit::TryStrToTime(TextOf(node), def.Location(), def);
  if (node->Type() == qvsvalue::kInt) return utils::LocationCopy(corekit::Time::FromUnix(node->IntDef(0)), def);
  return QvCommonLib::TDateTime(node->DateTimeDef(-1)).ToTime();
}

// --- by key ---

std::string SuperValue::StringByName(std::string_view key, std::string_view def) const {
  return qvvalueToStr(Member(*this, key, "text", def), def);
}

std::string SuperValue::StringByNameEmpty(std::string_view key, std::string_view def) const {
  std::string s = StringByName(key, def);
  return s.empty() ? std::string(def) : s;
}

int64_t SuperValue::AsInt64(std::string_view key, int64_t def) const {
  return Int64Of(Member(*this, key, "integer", def), def);
}

int8_t SuperValue::Int8ByName(std::string_view key, int8_t def) const {
  return static_cast<int8_t>(AsInt64(key, def));
}

uint8_t SuperValue::Uint8ByName(std::string_view key, uint8_t def) const {
  return static_cast<uint8_t>(AsInt64(key, def));
}

corekit::Duration SuperValue::DurationByName(std::string_view key, corekit::Duration def) const {
  return Int64Of(Member(*this, key, "duration", int64_t{def}), def);
}

int64_t SuperValue::AsInt(std::string_view key, int64_t def) const {
  return DecimalOf(Member(*this, key, "integer", def), def, def);
}

double SuperValue::AsFloat64(std::string_view key, double def) const {
  return Float64Of(Member(*this, key, "number", def), def);
}

float SuperValue::AsFloat32(std::string_view key, float def) const {
  return Float32Of(Member(*this, key, "number", double{def}), def);
}

bool SuperValue::AsBool(std::string_view key, bool def) const {
  return BoolOf(Member(*this, key, "bool", def), def);
}

bool SuperValue::BoolByName(std::string_view key, bool def) const {
  return TruthWordOf(Member(*this, key, "bool", def), def);
}

corekit::Time SuperValue::AsDateTime(std::string_view key, const corekit::Time& def) const {
  return valAsDateTime(Member(*this, key, "time", def), def);
}

corekit::Time SuperValue::DateTimeByNameLocal(std::string_view key) const {
  return AsDateTime(key, corekit::LocalZeroTime);
}

std::any SuperValue::VarByName(std::string_view key) const {
  return qvvalueToVar(Member(*this, key, "value", std::string_view()));
}

// --- by path ---

std::string SuperValue::StringByPath(std::string_view path, std::string_view def) const {
  return PlainTextOf(AtPath(*this, path, "text", def), def);
}

int64_t SuperValue::IntByPath(std::string_view path, int64_t def) const {
  QvValue* n = AtPath(*this, path, "integer", def);
  return n ? n->IntDef(def) : def;
}

int64_t SuperValue::Int64ByPath(std::string_view path, int64_t def) const {
  return Int64Of(AtPath(*this, path, "integer", def), def);
}

corekit::Duration SuperValue::DurationByPath(std::string_view path, corekit::Duration def) const {
  return Int64Of(AtPath(*this, path, "duration", int64_t{def}), def);
}

int8_t SuperValue::Int8ByPath(std::string_view path, int8_t def) const {
  return static_cast<int8_t>(Int64ByPath(path, def));
}

double SuperValue::Float64ByPath(std::string_view path, double def) const {
  return Float64Of(AtPath(*this, path, "number", def), def);
}

float SuperValue::Float32ByPath(std::string_view path, float def) const {
  return Float32Of(AtPath(*this, path, "number", double{def}), def);
}

float SuperValue::AsFloatByPath(std::string_view path, float def) const {
  return utils::StrToFloat32Def(PlainTextOf(AtPath(*this, path, "number", double{def}), ""), def);
}

bool SuperValue::BoolByPath(std::string_view path, bool def) const {
  return corekit::TryStrToBool(PlainTextOf(AtPath(*this, path, "bool", def), ""), def);
}

corekit::Time SuperValue::DateTimeByPath(std::string_view path, const corekit::Time& def) const {
  return valAsDateTime(AtPath(*this, path, "time", def), def);
}

std::any SuperValue::VarByPath(std::string_view path) const { return qvvalueToVar(innerFindByPath(path)); }

// --- by position ---

namespace {
QvValue* At(const SuperValue& h, int64_t i) { return h.Val() ? h.Val()->ValueByIndex(i) : nullptr; }
}  // namespace

std::string SuperValue::AsStringByIndex(int64_t i, std::string_view def) const { return qvvalueToStr(At(*this, i), def); }

int64_t SuperValue::AsIntByIndex(int64_t i, int64_t def) const { return DecimalOf(At(*this, i), def, 0); }

int64_t SuperValue::AsInt64ByIndex(int64_t i, int64_t def) const { return Int64Of(At(*this, i), def); }

bool SuperValue::AsBoolByIndex(int64_t i, bool def) const { return BoolOf(At(*this, i), def); }

float SuperValue::AsFloat32ByIndex(int64_t i, float def) const {
  QvValue* n = At(*this, i);
  return n ? n->FloatDef(0) : def;
}

double SuperValue::AsFloat64ByIndex(int64_t i, double def) const {
  QvValue* n = At(*this, i);
  return n ? n->DoubleDef(0) : def;
}

corekit::Time SuperValue::AsDateTimeByIndex(int64_t i, const corekit::Time& def) const {
  return valAsDateTime(At(*this, i), def);
}

std::any SuperValue::VarByIdx(int64_t i) const { return qvvalueToVar(At(*this, i)); }

// --- own node ---

std::string SuperValue::String() const {
  return qvvalueToStr(Val(), "");
}
int64_t SuperValue::Int() const { return Val() ? Val()->IntDef(0) : 0; }
double SuperValue::Float64() const { return Val() ? Val()->DoubleDef(0) : 0; }
float SuperValue::Float32() const { return Val() ? Val()->FloatDef(0) : 0; }
bool SuperValue::Bool() const { return Val() && Val()->BoolDef(false); }
corekit::Time SuperValue::DateTime() const { return valAsDateTime(Val(), corekit::Time()); }
std::any SuperValue::Variant() const { return qvvalueToVar(Val()); }

std::vector<std::string> SuperValue::AsStringList(bool skipEmpty) const {
  std::vector<std::string> out;
  QvValue* n = Val();
  const int64_t count = n ? n->Count() : 0;
  for (int64_t i = 0; i < count; i++) {
    std::string s = n->StringByIndex(i, "");
    if (!skipEmpty || !s.empty()) out.push_back(std::move(s));
  }
  return out;
}

// --- existence callbacks ---

bool SuperValue::CheckFunc(std::string_view path, const std::function<void(const std::any&)>& fn) const {
  QvValue* n = innerFindByPath(path);
  if (n == nullptr) return false;
  fn(qvvalueToVar(n));
  return true;
}

bool SuperValue::CheckIntFunc(std::string_view path, const std::function<void(int64_t)>& fn) const {
  QvValue* n = innerFindByPath(path);
  if (n == nullptr) return false;
  fn(n->IntDef(0));
  return true;
}

bool SuperValue::CheckExistsStrFunc(std::string_view path, const std::function<void(const std::string&)>& fn) const {
  QvValue* n = innerFindByPath(path);
  if (n == nullptr) return false;
  fn(n->StringDef(""));
  return true;
}

bool SuperValue::CheckStrFunc(std::string_view path, const std::function<void(const std::string&)>& fn) const {
  const std::string s = StringByPath(path, "");
  if (s.empty()) return false;
  fn(s);
  return true;
}

}  // namespace wrapper
