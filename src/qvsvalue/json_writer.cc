/*
 * Turns a value tree into JSON text by recursion, appending to a string the caller owns. Each
 * entry point builds a temporary writer that holds the escape mode, the date switch and a
 * reference to that string, then runs one of two walks. The compact and the indented walk differ
 * only in layout: keys, strings and leaf values go through the same helpers.
 */
#include "qvsvalue/json_writer.h"

#include "QvCommonLib/json_escape.h"
#include "qvsvalue/scalar_text.h"
#include "qvsvalue/tree_bounds.h"

namespace qvsvalue {

class JsonWriter {
 public:
  JsonWriter(uint8_t escMode, bool dateSwitch, std::string& dst) : esc_(escMode), date_(dateSwitch), dst_(dst) {
    if (dst_.capacity() == 0) dst_.reserve(256);
  }

  // depth: the containers around v.
  void Compact(const QvValue* v, int depth = 0) {
    // A node that BeyondDepth rejects becomes null, which ends the recursion there and still
    // leaves every open bracket to be closed by its caller.
    if (v == nullptr || BeyondDepth(v, depth)) {
      dst_ += "null";
    } else if (v->DataType == kObject) {
      dst_ += '{';
      bool first = true;
      for (const strkv& kv : v->fobject.strkvs) {
        if (!first) dst_ += ',';
        first = false;
        Key(kv.K.view());
        Compact(kv.V.get(), depth + 1);
      }
      dst_ += '}';
    } else if (v->DataType == kArray) {
      dst_ += '[';
      bool first = true;
      for (const NodeRef& e : v->farr) {
        if (!first) dst_ += ',';
        first = false;
        Compact(e.get(), depth + 1);
      }
      dst_ += ']';
    } else {
      Scalar(v);
    }
  }

  // level only sets the blanks and may start above 0, while depth counts containers from v for the
  // nesting limit; the two must not be merged.
  void Indented(const QvValue* v, int level, int depth = 0) {
    if (v == nullptr || BeyondDepth(v, depth) || (v->DataType != kObject && v->DataType != kArray)) {
      Scalar(BeyondDepth(v, depth) ? nullptr : v);
      return;
    }
    const bool object = v->DataType == kObject;
    dst_ += object ? "{\r\n" : "[\r\n";
    const size_t n = object ? v->fobject.strkvs.size() : v->farr.size();
    for (size_t i = 0; i < n; i++) {
      if (i > 0) dst_ += ",\r\n";
      // With level 2 an element gets 6 blanks and the closing bracket 4. The opening bracket gets
      // none, as the caller has already placed the cursor.
      dst_.append(2 * (level + 1), ' ');
      if (object) {
        Key(v->fobject.strkvs[i].K.view());
        Indented(v->fobject.strkvs[i].V.get(), level + 1, depth + 1);
      } else {
        Indented(v->farr[i].get(), level + 1, depth + 1);
      }
    }
    dst_ += "\r\n";
    dst_.append(2 * level, ' ');
    dst_ += object ? '}' : ']';
  }

 private:
  void Key(std::string_view k) {
    Text(k);
    dst_ += ':';
  }

  void Text(std::string_view s) {
    dst_ += '"';
    if (esc_ == 0) {
      dst_ += s;
    } else {
      QvCommonLib::EscapeJsonbyte(s, esc_ == 1, dst_);
    }
    dst_ += '"';
  }

  void Scalar(const QvValue* v) {
    if (v == nullptr) {
      dst_ += "null";
      return;
    }
    switch (v->DataType) {
      case kString: Text(v->fstrvalue.view()); break;
      case kRawString:
        dst_ += '"';
        // Raw text gets quotes but no escaping, since escaping it again would double its
        // backslashes.
        dst_ += v->fstrvalue.view();
        dst_ += '"';
        break;
      case kInt: AppendIntText(dst_, v->simpleV); break;
      case kFloat32:
      case kFloat64: AppendFloatText(dst_, v->DoubleDef(0)); break;
      case kDateTime:
        if (date_) {
          dst_ += "\"/Date(";
          // Nanoseconds become milliseconds by a division that truncates toward zero: -1500000
          // gives -1, not -2.
          AppendIntText(dst_, v->simpleV / 1000000);
          dst_ += ")/\"";
        } else {
          dst_ += '"';
          AppendLocalClock(dst_, v->simpleV);
          dst_ += '"';
        }
        break;
      case kBinary: AppendBinaryText(dst_, v->ExtType_, v->fstrvalue.view()); break;
      case kTrue: dst_ += "true"; break;
      case kFalse: dst_ += "false"; break;
      case kNaN: dst_ += "NaN"; break;
      case kInf: dst_ += "+Inf"; break;
      default: dst_ += "null"; break;  // null and extension nodes
    }
  }

  const uint8_t esc_;
  const bool date_;
  std::string& dst_;
};

void Value2Json(const QvValue* v, uint8_t escMode, bool dateSwitch, std::string& dst) {
  JsonWriter(escMode, dateSwitch, dst).Compact(v);
}

void formatValue(const QvValue* v, uint8_t escMode, bool dateSwitch, std::string& dst, int level) {
  JsonWriter(escMode, dateSwitch, dst).Indented(v, level);
}

void QvValue::ToJson(bool indent, uint8_t escMode, bool dateSwitch, std::string& dst) const {
  if (indent) {
    formatValue(this, escMode, dateSwitch, dst, 0);
  } else {
    Value2Json(this, escMode, dateSwitch, dst);
  }
}

}  // namespace qvsvalue
