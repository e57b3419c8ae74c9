/*
 * Performs the writes behind the conversion templates. A sink names a node, a key or an index, and
 * that place decides whether the node itself is overwritten or a child is fetched or linked.
 * Scalar yields the node to fill, and the typed setters build on it unless they link an existing
 * node. Values in std::any go through one process-wide table from exact type to converter, whose
 * entries call back into the templates with the same sink, so nested values recurse.
 */
#include "qvsvalue/native_to_node.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "corekit/strmap.h"

namespace qvsvalue {

NodeRef NativeSink::Scalar(ValueType kind) const {
  switch (place_) {
    case kSelf:
      if (node_->Type() != kind) node_->Reset(kind);
      return NodeRef(node_);
    case kKey: return node_->SetKeyCached(key_, kind, arena_);
    case kIndex: break;
  }
  return node_->SetIndexCached(index_, kind, arena_);
}

NodeRef NativeSink::Container(ValueType kind) const {
  // Unlike Scalar, the node itself is reset even when the kind already matches, so old entries
  // cannot mix with the new ones.
  if (place_ != kSelf) return Scalar(kind);
  node_->Reset(kind);
  return NodeRef(node_);
}

// The node itself is passed with its present type and content; a child starts as an integer that
// the hook must turn into what it needs.
NodeRef NativeSink::HookTarget() const { return place_ == kSelf ? NodeRef(node_) : Scalar(kInt); }

void NativeSink::Text(std::string_view v) const { Scalar(kString)->SetString(v); }
void NativeSink::Int(int64_t v) const { Scalar(kInt)->SetInt(v); }
void NativeSink::Float32(float v) const { Scalar(kFloat32)->SetFloat(v); }
void NativeSink::Float64(double v) const { Scalar(kFloat64)->SetDouble(v); }

void NativeSink::Bool(bool v) const {
  QvValue* c = SharedConstant(v ? kTrue : kFalse);
  switch (place_) {
    case kSelf: node_->SetBool(v); return;
    case kKey: node_->SetKeyValue(key_, c); return;
    case kIndex: node_->SetIndexValue(index_, c); return;
  }
}

void NativeSink::Time(const corekit::Time& t) const {
  if (place_ == kSelf) {
    node_->SetDouble(QvCommonLib::Time2DelphiTime(t));
  } else {
    Scalar(kDateTime)->SetTime(t);
  }
}

void NativeSink::Bytes(std::string_view bytes) const {
  // An extension node keeps its type byte and takes the bytes as its data.
  if (place_ == kSelf && (node_->Type() == kBinary || node_->Type() == kExt)) {
    node_->SetBinary(bytes, true);
  } else {
    Scalar(kBinary)->SetBinary(bytes, true);
  }
}

void NativeSink::Link(QvValue* n) const {
  if (n == nullptr) return;
  switch (place_) {
    case kSelf: node_->CopyFrom(n, node_->ValueCache()); return;
    case kKey: node_->SetKeyValue(key_, n); return;
    case kIndex: node_->SetIndexValue(index_, n); return;
  }
}

// Only an element is written, to hold its position: in a list of string-to-double maps {a:1.5},
// {}, {b:2.5}, index 1 becomes null. Otherwise index 2 would lie past the end and be appended as
// 1.
void NativeSink::EmptyMap() const {
  if (place_ == kIndex) node_->SetIndexValue(index_, SharedConstant(kNull));
}

void NativeSink::UnsupportedKeyMap() const {
  if (place_ == kSelf) {
    node_->Reset(kObject);
  } else if (place_ == kIndex) {
    Scalar(kObject);
  }
}

namespace {

class AnyEncoders {
 public:
  AnyEncoders() {
    Add<int8_t>();
    Add<int16_t>();
    Add<int32_t>();
    Add<int64_t>();
    Add<long long>();
    Add<uint8_t>();
    Add<uint16_t>();
    Add<uint32_t>();
    Add<uint64_t>();
    Add<unsigned long long>();
    Add<float>();
    Add<double>();
    Add<bool>();
    Add<std::string>();
    Add<std::string_view>();
    Add<const char*>();
    Add<corekit::Bytes>();
    Add<std::vector<uint8_t>>();
    Add<corekit::Time>();
    Add<NodeRef>();
    Add<QvValue*>();
    Add<std::vector<std::any>>();
    Add<std::vector<std::string>>();
    Add<std::vector<int64_t>>();
    Add<std::vector<double>>();
    Add<VarMap>();
    Add<std::unordered_map<std::string, std::any>>();
    Add<std::map<std::string, std::string>>();
    Add<corekit::StrMap>();
  }

  AnyEncoder Find(std::type_index t) const {
    // The lock ends with the lookup, before the converter runs; a converter may meet a nested
    // std::any and come back here.
    std::shared_lock<std::shared_mutex> lock(mu_);
    auto it = table_.find(t);
    return it == table_.end() ? nullptr : it->second;
  }

  void Set(std::type_index t, AnyEncoder e) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    // A later registration replaces the earlier one, built-in types included.
    table_[t] = e;
  }

 private:
  template <class T>
  void Add() {
    // The cast cannot yield null, because the entry is found only by the typeid of T.
    table_[typeid(T)] = [](const NativeSink& s, const std::any& v) { native::Encode(s, *std::any_cast<T>(&v)); };
  }

  mutable std::shared_mutex mu_;
  std::unordered_map<std::type_index, AnyEncoder> table_;  // guarded by mu_
};

AnyEncoders& Encoders() {
  // Never deleted, so conversions still work during static destruction.
  static AnyEncoders* table = new AnyEncoders();
  return *table;
}

}  // namespace

void NativeSink::Any(const std::any& v) const {
  if (!v.has_value()) return;
  if (AnyEncoder e = Encoders().Find(v.type())) e(*this, v);
}

void RegisterAnyEncoder(std::type_index type, AnyEncoder encoder) { Encoders().Set(type, encoder); }

}  // namespace qvsvalue
