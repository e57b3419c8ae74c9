// Tests only: byte strings written as numbers, input buffers that end
// exactly at their last byte (so the sanitizer sees any read past it),
// and a text of a tree that names every node's kind and sub-type.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "qvsvalue/qv_value.h"
#include "qvsvalue/scalar_text.h"

namespace qvsvalue {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

inline std::string Hex(std::string_view s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : s) {
    out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 15]);
  }
  return out;
}

// A heap copy with nothing after its last byte.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view s) : data_(new char[s.size() + (s.empty() ? 1 : 0)]), size_(s.size()) {
    if (!s.empty()) std::memcpy(data_.get(), s.data(), s.size());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

// {"k":int(1),"l":[f64(1.5),"s",bin7(0a0b),ext5(8001),time(ns),true,null,-]}
// where "-" is a slot without a node and a number after a kind name is
// the node's sub-type.
inline void Describe(const QvValue* v, std::string& out) {
  if (v == nullptr) {
    out += '-';
    return;
  }
  auto sub = [&](const char* kind) {
    out += kind;
    if (v->ExtType() != 0) out += std::to_string(v->ExtType());
  };
  switch (v->Type()) {
    case kObject: {
      out += '{';
      bool first = true;
      for (const strkv& kv : v->Members().strkvs) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += kv.K.view();
        out += "\":";
        Describe(kv.V.get(), out);
      }
      out += '}';
      return;
    }
    case kArray:
      out += '[';
      for (int64_t i = 0; i < v->Count(); i++) {
        if (i > 0) out += ',';
        Describe(v->ValueByIndex(i), out);
      }
      out += ']';
      return;
    case kString:
    case kRawString:
      out += v->Type() == kRawString ? "raw\"" : "\"";
      out += const_cast<QvValue*>(v)->StringDef("");
      out += '"';
      return;
    case kInt: sub("int"); out += "(" + std::to_string(v->Int()) + ")"; return;
    case kFloat32: out += "f32("; AppendFloatText(out, v->Double()); out += ')'; return;
    case kFloat64: out += "f64("; AppendFloatText(out, v->Double()); out += ')'; return;
    case kDateTime: out += "time(" + std::to_string(UnixNanos(v->TimeValue())) + ")"; return;
    case kBinary: sub("bin"); out += "(" + Hex(v->Binary()) + ")"; return;
    case kExt: sub("ext"); out += "(" + Hex(std::string(1, static_cast<char>(v->BinExtType())) + std::string(v->Binary())) + ")"; return;
    case kNull: out += "null"; return;
    case kTrue: out += "true"; return;
    case kFalse: out += "false"; return;
    case kNaN: out += "NaN"; return;
    case kInf: out += "Inf"; return;
  }
}

inline std::string Describe(const QvValue* v) {
  std::string out;
  Describe(v, out);
  return out;
}

}  // namespace qvsvalue
