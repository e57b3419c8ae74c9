/*
 * Parses JSON in one pass with a cursor that each parsing step takes by reference and leaves after
 * the bytes it read. Value makes a node or takes a shared constant, Into fills a node the caller
 * already has, and both hand brackets to Container, which recurses through Object and Array back
 * to Value. A step that fails stores its error in the reader and returns false; callers pass that
 * up untouched, so the first failure is the one reported. The two entry points at the end choose
 * the arena, the text mode and the wording for bad words.
 */
#include "qvsvalue/json_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "QvCommonLib/date_time.h"
#include "QvCommonLib/number_parse.h"
#include "corekit/format.h"
#include "corekit/utf8.h"
#include "qvsvalue/scalar_text.h"
#include "qvsvalue/value_cache.h"

namespace qvsvalue {

namespace {

// Messages without an excerpt. A new tree reports the first for a bad word starting with t, f or n
// and the second for other bytes that start no value; reading into a given node uses the second
// for both.
constexpr const char* kInvalidWord = "无效的Json";
constexpr const char* kInvalidToken = "无效的Json格式";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Membership only, not order: 1-2 is scanned as one token and judged as a whole afterwards.
bool IsNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// Digits with an optional leading "-".
bool IsDecimal(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  // A lone "-" has nothing left here and is no number.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p, or -1.
int32_t Hex4(const char* p) {
  // Four digits give at most 0xFFFF, so -1 cannot be mistaken for a value. The caller makes sure
  // four bytes are readable.
  int32_t v = 0;
  for (int i = 0; i < 4; i++) {
    const int h = Hex(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Only the input is folded, so word has to be lower case; the caller checks that three bytes
// remain.
bool Word3Fold(const char* p, const char* word) {
  for (int i = 0; i < 3; i++) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// True when one of the 8 bytes is a quote, a backslash or below 0x20.
bool StringStop8(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // A byte equal to the quote becomes 0 here, and (q - 1) & ~q then has its high bit set: 0x00 - 1
  // is 0xFF, and 0xFF & 0xFF keeps 0x80. A borrow can also mark the byte above a match, but
  // without a match there is no borrow, so the yes or no answer is exact.
  const uint64_t q = x ^ (kOnes * '"');
  const uint64_t b = x ^ (kOnes * '\\');
  // The last term finds bytes below 0x20 in the same way; ~x drops bytes from 0x80 up, so UTF-8
  // text does not stop the scan.
  return (((q - kOnes) & ~q) | ((b - kOnes) & ~b) | ((x - kOnes * 0x20) & ~x)) & kHigh;
}

}  // namespace

// kErrUnknown has no case of its own and shares the default text with values outside the enum.
const char* String(JsonErrType t) {
  switch (t) {
    case kErrObjectEnd: return "缺少对象的结束返回符}";
    case kErrArrayEnd: return "缺少数组结构的结束返回符]";
    case kErrKeyStart: return "缺少键值开始的\"";
    case kErrKeyEnd: return "缺少键值结束的\"";
    case kErrStringStart: return "缺少字符串开始\"";
    case kErrStringEnd: return "缺少字符串结束\"";
    case kErrKeySeparator: return "缺少键值分隔符：";
    case kErrValueSeparator: return "缺少值分隔符,";
    default: return "未知的错误";
  }
}

std::string ErrorParseJson::Error() const {
  // substr throws when it starts past the end, so the index is clamped; a negative one turns huge
  // in the cast and is clamped too.
  const size_t from = std::min<size_t>(static_cast<size_t>(InvalidIndex), parseB.size());
  return corekit::Sprintf("解析在数据%s处发生错误：%s", parseB.substr(from, 32), String(Type));
}

// The state of a single parse. It keeps pointers into the input and to the arena without owning
// either, so both must outlive it; error() is meaningful once a step has returned false.
class JsonReader {
 public:
  // inPlace: literals and words are read into a given node.
  JsonReader(std::string_view in, ValueCache* arena, bool share, bool inPlace)
      : end_(in.data() + in.size()), arena_(arena), share_(share), word_error_(inPlace ? kInvalidToken : kInvalidWord) {}

  // One value starting at p (whitespace already skipped).
  bool Value(const char*& p, NodeRef* out) {
    // Guards the read of *p. The kind is the same whatever encloses the value, so "[1," reports a
    // missing object end.
    if (p == end_) return Fail(kErrObjectEnd, end_, 0);
    switch (*p) {
      case '"': {
        QvText text;
        if (!String(++p, &text)) return false;
        *out = NewNode(arena_, kString);
        SetText(out->get(), std::move(text));
        return true;
      }
      // The container's node is made before its content is read, so in an arena the outermost node
      // is taken ahead of its children.
      case '{':
      case '[':
        *out = NewNode(arena_, *p == '{' ? kObject : kArray);
        return Container(p, out->get());
      case 't':
      case 'f':
      case 'n': {
        ValueType kind;
        if (!Word(p, &kind)) return false;
        *out = NodeRef(SharedConstant(kind));
        return true;
      }
      default: {
        ValueType kind;
        int64_t slot;
        if (!Number(p, &kind, &slot)) return false;
        // These two carry no slot value, so the shared constants serve, as for the words above.
        if (kind == kNaN || kind == kInf) {
          *out = NodeRef(SharedConstant(kind));
        } else {
          *out = NewNode(arena_, kind);
          (*out)->simpleV = slot;
        }
        return true;
      }
    }
  }

  // One value read into node, which takes its kind.
  bool Into(const char*& p, QvValue* node) {
    // Unlike Value this does not test for the end: p must be before end_. The node itself takes a
    // literal's kind here, while literals further down still become shared constants through
    // Value.
    switch (*p) {
      case '"': {
        QvText text;
        if (!String(++p, &text)) return false;
        node->Reset(kString);
        SetText(node, std::move(text));
        return true;
      }
      case '{':
      case '[':
        // Reset comes before the read, so a failure further in leaves the node holding the members
        // read so far; the scalar cases reset only after a successful read.
        node->Reset(*p == '{' ? kObject : kArray);
        return Container(p, node);
      case 't':
      case 'f':
      case 'n': {
        ValueType kind;
        if (!Word(p, &kind)) return false;
        node->Reset(kind);
        return true;
      }
      default: {
        ValueType kind;
        int64_t slot;
        if (!Number(p, &kind, &slot)) return false;
        node->Reset(kind);
        node->simpleV = slot;
        return true;
      }
    }
  }

  void SkipSpace(const char*& p) const {
    while (p < end_ && IsSpace(*p)) p++;
  }

  // At least one whitespace byte skipped and something after it: the
  // excerpt starts at the last whitespace byte.
  int64_t SkipPos(const char* window) const {
    // With two blanks before x in {"a":1,  x:2} the result is 2 - 0 - 1 = 1, and the excerpt is "
    // x:2}". It is 0 when there are no blanks, and also when only blanks remain, which quotes them
    // all.
    const char* p = window;
    SkipSpace(p);
    return (p > window && p < end_) ? p - window - 1 : 0;
  }

  // Returns false so that a step can record the error and leave in one statement.
  bool Fail(JsonErrType type, const char* window, int64_t pos) {
    err_ = corekit::NewError(ErrorParseJson{type, pos, std::string_view(window, end_ - window)}.Error());
    return false;
  }
  bool FailText(const char* text) {
    err_ = corekit::NewError(text);
    return false;
  }
  const corekit::Error& error() const { return err_; }

 private:
  // p at the opening bracket.
  bool Container(const char*& p, QvValue* node) {
    // Bounds the recursion, and with it the stack, whatever the input holds. Exactly kMaxJsonDepth
    // open containers are accepted; the next one fails with p still at its bracket, which the
    // excerpt therefore starts with.
    if (++depth_ > kMaxJsonDepth) return Fail(kErrUnknown, p, 0);
    // Arena trees hold only arena nodes, constants and texts that are
    // inline or views: their lists may be dropped unread on reuse.
    if (arena_ != nullptr) node->list_ |= QvValue::kCleanList;
    const bool ok = node->DataType == kObject ? Object(++p, node) : Array(++p, node);
    depth_--;
    return ok;
  }

  // p after '{'.
  bool Object(const char*& p, QvValue* obj) {
    const char* window = p;
    SkipSpace(p);
    if (p == end_) return Fail(kErrObjectEnd, window, 0);
    if (*p == '}') return ++p, true;
    // For the first key the blanks are left out of the excerpt: "{ a:1}" quotes "a:1}". Later keys
    // quote from the last blank before them, through pos.
    window = p;
    int64_t pos = 0;
    for (;;) {
      // A trailing comma ends here as well, since in {"a":1,} the closing brace is not a quote.
      if (p == end_ || *p != '"') return Fail(kErrKeyStart, window, pos);
      QvText key;
      // Keys bypass SetText, which is what keeps date forms in them as plain text.
      if (!String(++p, &key)) return false;
      const char* after_key = p;
      SkipSpace(p);
      if (p == end_ || *p != ':') return Fail(kErrKeySeparator, after_key, SkipPos(after_key));
      SkipSpace(++p);
      NodeRef v;
      if (!Value(p, &v)) return false;
      obj->fobject.strkvs.push_back({std::move(key), std::move(v)});
      const char* after_value = p;
      SkipSpace(p);
      if (p == end_) return Fail(kErrObjectEnd, after_value, 0);
      if (*p == '}') return ++p, true;
      if (*p != ',') return Fail(kErrValueSeparator, after_value, SkipPos(after_value));
      window = ++p;
      pos = SkipPos(window);
      SkipSpace(p);
    }
  }

  // p after '['.
  bool Array(const char*& p, QvValue* arr) {
    const char* window = p;
    SkipSpace(p);
    if (p == end_) return Fail(kErrArrayEnd, window, 0);
    if (*p == ']') return ++p, true;
    for (;;) {
      NodeRef v;
      // A value has to follow a comma: in "[1,]" Value meets the bracket, and Number rejects it as
      // an invalid token.
      if (!Value(p, &v)) return false;
      arr->farr.push_back(std::move(v));
      const char* after_value = p;
      SkipSpace(p);
      if (p == end_) return Fail(kErrArrayEnd, after_value, 0);
      if (*p == ']') return ++p, true;
      if (*p != ',') return Fail(kErrValueSeparator, after_value, SkipPos(after_value));
      SkipSpace(++p);
    }
  }

  // A string node's text, or a date-time when it has the date form.
  static void SetText(QvValue* node, QvText text) {
    const std::string_view s = text.view();
    // A cheap test that spares ordinary strings the date parser. A text that passes it but does
    // not parse, such as "Date(x)", stays a string.
    if (s.size() >= 5 && (s[0] == 'D' || s[0] == '/')) {
      auto [t, err] = QvCommonLib::ParserJsonTime(s);
      if (!err) {
        // The node arrives as kString and changes kind here; its slot then counts nanoseconds, so
        // 1700000000000 ms is stored as 1700000000000000000.
        node->Reset(kDateTime);
        node->simpleV = UnixNanos(t);
        return;
      }
    }
    node->fstrvalue = std::move(text);
  }

  // Decoded text is not borrowed even with share_, because it sits in scratch_, which the next
  // escaped string overwrites. In an arena, texts up to 15 bytes skip the text store; this relies
  // on View holding that few bytes inline.
  QvText Keep(std::string_view s, bool fromInput) {
    if (share_ && fromInput) return QvText::Borrow(s);
    if (arena_ != nullptr) return s.size() <= 15 ? QvText::View(s) : QvText::View(arena_->StoreText(s));
    return QvText::Copy(s);
  }

  // p after the opening quote; leaves p after the closing one.
  bool String(const char*& p, QvText* out) {
    const char* body = p;
    // Skips eight bytes at a time while none of them needs attention. The loop below then finds
    // the exact stop byte and also covers a tail shorter than eight.
    while (p + 8 <= end_) {
      uint64_t x;
      std::memcpy(&x, p, 8);
      if (StringStop8(x)) break;
      p += 8;
    }
    for (; p < end_; p++) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        *out = Keep(std::string_view(body, p - body), true);
        p++;
        return true;
      }
      if (c == '\\') return Escaped(body, p, out);
      // The excerpt starts at the control byte itself.
      if (c < 0x20) return Fail(kErrUnknown, body, p - body);
    }
    return Fail(kErrKeyStart, body, 0);
  }

  // The rest of a string from its first backslash. Failures quote the
  // string body from the offending backslash.
  bool Escaped(const char* body, const char*& p, QvText* out) {
    // Starts with the bytes String has already passed, so only strings with escapes pay for this
    // copy.
    scratch_.assign(body, p - body);
    while (p < end_) {
      const char c = *p;
      if (c == '"') {
        *out = Keep(scratch_, false);
        p++;
        return true;
      }
      if (c != '\\') {
        // The run stops only at a quote or a backslash, so unlike String it does not test for
        // control bytes.
        const char* run = p;
        while (p < end_ && *p != '"' && *p != '\\') p++;
        scratch_.append(run, p - run);
        continue;
      }
      const char* bs = p++;
      if (p == end_) return Fail(kErrKeyStart, body, bs - body);
      switch (*p++) {
        case '"': scratch_ += '"'; break;
        case '/': scratch_ += '/'; break;
        case '\\': scratch_ += '\\'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
          // Four digits and at least one byte after them.
          int32_t cp = end_ - p > 4 ? Hex4(p) : -1;
          if (cp < 0) return Fail(kErrKeyStart, body, bs - body);
          p += 4;
          // The second escape is consumed only when it is a low surrogate. Otherwise p stays in
          // front of it and the next round decodes it by itself.
          if (cp >= 0xD800 && cp < 0xDC00 && end_ - p > 6 && p[0] == '\\' && p[1] == 'u') {
            const int32_t low = Hex4(p + 2);
            if (low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              p += 6;
            }
          }
          corekit::AppendRune(scratch_, (cp >= 0xD800 && cp < 0xE000) ? corekit::kRuneError : cp);
          break;
        }
        default: return Fail(kErrKeyStart, body, bs - body);
      }
    }
    return Fail(kErrKeyStart, body, 0);
  }

  // true, false, null or nan at p.
  bool Word(const char*& p, ValueType* kind) {
    // Bytes after the word are not examined: "truex" reads as true, and the x is left for the
    // caller to reject.
    const size_t left = end_ - p;
    if (*p == 't' && left >= 4 && std::memcmp(p, "true", 4) == 0) return p += 4, *kind = kTrue, true;
    if (*p == 'f' && left >= 5 && std::memcmp(p, "false", 5) == 0) return p += 5, *kind = kFalse, true;
    if (*p == 'n' && left >= 4 && std::memcmp(p, "null", 4) == 0) return p += 4, *kind = kNull, true;
    if (*p == 'n' && left >= 3 && std::memcmp(p, "nan", 3) == 0) return p += 3, *kind = kNaN, true;
    return FailText(word_error_);
  }

  // A number token, or inf / nan after an empty token or a lone sign.
  bool Number(const char*& p, ValueType* kind, int64_t* slot) {
    const char* start = p;
    // Plain short integers are read during the scan.
    const bool minus = p < end_ && *p == '-';
    if (minus) p++;
    const char* digits = p;
    // At most 18 digits are summed here, which stays below 10^18 and so within int64_t without an
    // overflow check.
    uint64_t v = 0;
    while (p < end_ && *p >= '0' && *p <= '9' && p - digits < 18) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    // A point, an exponent or a 19th digit is a number byte and falls through; the scan below
    // carries on from p, while the token still begins at start.
    if (p > digits && (p == end_ || !IsNumberByte(*p))) {
      *kind = kInt;
      *slot = minus ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
      return true;
    }
    bool is_float = false;
    while (p < end_ && IsNumberByte(*p)) {
      is_float = is_float || *p == '.' || *p == 'e' || *p == 'E';
      p++;
    }
    const std::string_view token(start, p - start);
    // An empty token or a lone sign goes on to the words below. Anything else gives a value, so a
    // malformed token such as 1-2 becomes the integer 0, not an error.
    if (!token.empty() && token != "-" && token != "+") {
      // The slot is an integer, so a float is stored as its bit pattern, not converted.
      if (is_float) {
        *kind = kFloat64;
        *slot = std::bit_cast<int64_t>(QvCommonLib::StrToFloatDef(token, 0));
      } else if (QvCommonLib::TryParseInt64(token, slot)) {
        *kind = kInt;
      } else if (IsDecimal(token)) {
        // Beyond the 64-bit range: the value as a float, not 0 (the
        // writers print large floats without point or exponent).
        *kind = kFloat64;
        *slot = std::bit_cast<int64_t>(QvCommonLib::StrToFloatDef(token, 0));
      } else {
        *kind = kInt;
        *slot = 0;
      }
      return true;
    }
    if (end_ - p >= 3) {
      // For "-inf" the scan has already passed the sign, which has no effect on the result.
      if (Word3Fold(p, "inf")) return p += 3, *kind = kInf, *slot = 0, true;
      if (Word3Fold(p, "nan")) return p += 3, *kind = kNaN, *slot = 0, true;
    }
    return FailText(kInvalidToken);
  }

  const char* const end_;
  ValueCache* const arena_;
  const bool share_;
  const char* const word_error_;
  int depth_ = 0;
  // Reused between strings to save allocations; its content lasts until the next escaped string.
  std::string scratch_;
  corekit::Error err_;
};

std::pair<NodeRef, corekit::Error> NewValueFromJson(std::string_view text, bool useArena, bool share) {
  ValueCache* arena = useArena ? getCache() : nullptr;
  JsonReader reader(text, arena, share, false);
  const char* p = text.data();
  reader.SkipSpace(p);
  NodeRef root;
  bool ok = reader.Value(p, &root);
  if (ok) {
    const char* after = p;
    reader.SkipSpace(p);
    // The excerpt keeps the last blank after the value: "{} x" quotes " x".
    if (p != text.data() + text.size()) ok = reader.Fail(kErrUnknown, after, reader.SkipPos(after));
  }
  if (arena != nullptr && (!ok || arena->fisroot)) putCache(arena);  // failed, or a literal took no node
  if (!ok) return {NodeRef(), reader.error()};
  return {std::move(root), corekit::Error()};
}

corekit::Error QvValue::LoadFromJson(std::string_view text, bool share) {
  // A read-only node stays as it is, and the call still reports success.
  if (ReadOnly()) return corekit::Error();
  Clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsSpace(*p)) p++;
  // Blank text is no error here, unlike in NewValueFromJson: the node simply stays cleared. This
  // also ensures that Into has a byte to look at.
  if (p == end) return corekit::Error();
  // New nodes and texts go to the node's ownercache; when that is null they are made without an
  // arena.
  JsonReader reader(text, ownercache, share, true);
  if (!reader.Into(p, this)) return reader.error();
  return corekit::Error();
}

}  // namespace qvsvalue
