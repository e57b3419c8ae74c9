// A small indentation-based subset of YAML read line by line: block
// mappings of "key: value" lines, block lists of "- " lines, plain
// scalars, comments, anchors (&name), aliases (*name) and the merge key
// "<<". No quoting, flow collections or multi-line scalars: quotes stay
// in the text and [..] or {..} values stay empty strings. Numbers become
// 64-bit floats, exactly "true" and "false" flags, everything else text.
// A key met again under the same parent takes the later value in the
// first member's place.
//
// Aliases copy the anchored node, so the copies one load makes are
// capped (in nodes and in the depth they reach) to keep a small text
// from growing a huge tree.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "QvCommonLib/number_parse.h"
#include "corekit/format.h"
#include "qvsvalue/codec_nodes.h"
#include "qvsvalue/qv_value.h"

namespace qvsvalue {

namespace {

// Nodes all aliases and merges of one load may copy.
constexpr size_t kMaxCopiedNodes = size_t{1} << 18;
constexpr size_t kStateRoom = 32;

std::string_view spaceTrim(std::string_view s) {
  auto cut = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
  while (!s.empty() && cut(s.front())) s.remove_prefix(1);
  while (!s.empty() && cut(s.back())) s.remove_suffix(1);
  return s;
}

bool IsScalar(const QvValue* v) { return v->Type() != kObject && v->Type() != kArray; }

// The text up to the first blank, or all of it.
std::string_view UpToBlank(std::string_view s) { return s.substr(0, s.find(' ')); }

struct KeyValue {
  std::string_view key;
  std::string_view value;
  bool isKey = false;  // a key line; otherwise key is the whole text
};

KeyValue splitKv(std::string_view text) {
  const std::string_view t = spaceTrim(text);
  const size_t colon = t.find(':');
  if (colon != std::string_view::npos && colon + 1 == t.size()) return {spaceTrim(t.substr(0, colon)), {}, true};
  if (colon != std::string_view::npos && t[colon + 1] == ' ') {
    return {spaceTrim(t.substr(0, colon)), spaceTrim(t.substr(colon + 2)), true};
  }
  return {t, {}, false};
}

struct yamlNode {
  bool isMapArrayNode;  // a list item holding a mapping, or its first member
  int64_t spaceCount;   // indentation of the line that opened it; -1 for the root
  NodeRef v;
};

// The state of one load.
class yamlParser {
 public:
  yamlParser() {
    fParsingValues.reserve(kStateRoom);
    useageValues.reserve(kStateRoom);
  }

  corekit::Error Load(QvValue* target, std::string_view data) {
    ifFirstObjEle = false;
    lastSpaceCount = -1;
    copied_ = 0;
    fparentCache = target->ValueCache();
    parseData = data;
    fParsingValues.push_back({false, -1, NodeRef(target)});
    return parse();
  }

  // Drops every node and anchor reference.
  void Release() {
    fParsingValues.clear();
    useageValues.clear();
    fparentCache = nullptr;
    parseData = {};
  }

 private:
  corekit::Error parse() {
    std::string_view rest = parseData;
    while (!rest.empty()) {
      const size_t lf = rest.find('\n');
      const std::string_view line = rest.substr(0, lf);
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
      // Lines of blanks are skipped, also with the CR of a CRLF file.
      if (line.size() < 2 || line.find_first_not_of(" \r") == std::string_view::npos) continue;
      const size_t n = line.find_first_not_of(' ');
      corekit::Error err = parseLine(static_cast<int64_t>(n), line.substr(n));
      if (err) return err;
    }
    return corekit::Error();
  }

  corekit::Error parseLine(int64_t n, std::string_view s) {
    if (s[0] == '#') return corekit::Error();
    const size_t comment = s.find(" #", 2);
    if (comment != std::string_view::npos) s = s.substr(0, comment);
    const int64_t expected = Expected();
    if (n < expected) {
      Pop();
      Pop();
      while (fParsingValues.size() > 1 && fParsingValues.back().spaceCount >= n) Pop();
    } else if (n == expected) {
      Pop();
    }
    corekit::Error err = s[0] == '-' ? parseArray(n, s.substr(1)) : parseObject(n, s);
    lastSpaceCount = n;
    return err;
  }

  corekit::Error parseArray(int64_t n, std::string_view t) {
    line_ = t;
    if (!t.empty() && t[0] != ' ' && lastSpaceCount >= n) return Fail();
    t = spaceTrim(t);
    QvValue* parent = Top();
    if (parent->Type() == kObject) parent->Reset(kArray);
    if (parent->Type() == kArray) {
      NodeRef elem = parent->SetIndexCached(-1, t.empty() ? kArray : kString, fparentCache);
      corekit::Error err = Push(false, n, elem);
      if (err || t.empty()) return err;
      const KeyValue kv = splitKv(t);
      if (!kv.isKey) return parseStringValue(elem.get(), t, true);
      if (kv.key.empty()) return Fail();
      elem->Reset(kObject);
      fParsingValues.back().isMapArrayNode = true;
      ifFirstObjEle = true;
      NodeRef member = Member(elem.get(), kv.key, kv.value.empty() ? kNull : kString);
      if (!kv.value.empty() && (err = parseStringValue(member.get(), kv.value, true))) return err;
      return Push(true, n, member);
    }
    if (!t.empty()) parent->SetString(parent->StringDef("") + " " + std::string(t));
    return corekit::Error();
  }

  corekit::Error parseObject(int64_t n, std::string_view s) {
    line_ = s;
    QvValue* parent = Top();
    const int64_t expected = Expected();
    ifFirstObjEle = false;
    const KeyValue kv = splitKv(s);
    if (n > expected) {
      if (kv.key.empty()) {
        if (!IsScalar(parent)) return Fail();
        parent->SetString(parent->StringDef("") + " :" + std::string(kv.value));
        return corekit::Error();
      }
      if (parent->Type() != kObject) parent->Reset(kObject);
      return Keyed(n, parent, kv.key, kv.value, true);
    }
    if (!kv.isKey || kv.key.empty()) return Fail();
    if (n < expected) {
      if (parent->Type() != kObject) return Fail();
      // An opening key line here makes an object without the merge check.
      if (kv.value.empty()) return Push(false, n, Member(parent, kv.key, kObject));
    }
    return Keyed(n, parent, kv.key, kv.value, n > expected);
  }

  // A key line under parent: the merge key, else the member by its value
  // (aliases and anchors of the whole value only on a deeper line).
  corekit::Error Keyed(int64_t n, QvValue* parent, std::string_view key, std::string_view value, bool deeper) {
    bool merged = false;
    corekit::Error err = mergeObject(parent, key, value, &merged);
    if (err) return err;
    if (merged) return Push(false, n, NodeRef(parent));
    if (value.empty()) return Push(false, n, Member(parent, key, kObject));
    if (deeper && value[0] == '&') return Anchored(n, parent, key, value.substr(1));
    if (deeper && value[0] == '*') {
      QvValue* anchor = Anchor(value.substr(1));
      if (anchor == nullptr) {
        NodeRef member = Member(parent, key, kString);
        member->SetString(value);
        return Push(false, n, member);
      }
      if ((err = Budget(anchor, false))) return err;
      NodeRef copy = clone(anchor, fparentCache);
      parent->SetKeyValue(key, copy.get());
      return Push(false, n, copy);
    }
    NodeRef member = Member(parent, key, kString);
    if ((err = parseStringValue(member.get(), value, true))) return err;
    return Push(false, n, member);
  }

  // "&name" or "&name value" as a member's value (rest after the '&').
  corekit::Error Anchored(int64_t n, QvValue* parent, std::string_view key, std::string_view rest) {
    const size_t blank = rest.find(' ');
    std::string_view name = rest;
    std::string_view value;
    if (blank != std::string_view::npos && blank > 0) {
      name = rest.substr(0, blank);
      value = spaceTrim(rest.substr(blank + 1));
    }
    NodeRef member = Member(parent, key, value.empty() ? kObject : kString);
    useageValues[name] = member;
    if (!value.empty()) {
      corekit::Error err = parseStringValue(member.get(), value, true);
      if (err) return err;
    }
    return Push(false, n, member);
  }

  // The merge key "<<: *name" appends copies of an anchored object's
  // members; *merged tells whether the line was one.
  corekit::Error mergeObject(QvValue* parent, std::string_view key, std::string_view value, bool* merged) {
    if (key != "<<") return corekit::Error();
    if (value.empty()) return Fail();
    if (value[0] != '*') return corekit::Error();
    const std::string_view name = UpToBlank(value.substr(1));
    QvValue* anchor = name.empty() ? nullptr : Anchor(name);
    if (anchor == nullptr || anchor->Type() != kObject) return corekit::Error();
    corekit::Error err = Budget(anchor, true);
    if (err) return err;
    parent->AddFrom(anchor, fparentCache);
    *merged = true;
    return corekit::Error();
  }

  corekit::Error parseStringValue(QvValue* e, std::string_view t, bool anchors) {
    if (t == "true" || t == "false") {
      e->Reset(t == "true" ? kTrue : kFalse);
      return corekit::Error();
    }
    double d;
    if (QvCommonLib::TryParseFloat(t, &d)) {
      e->Reset(kFloat64);
      e->SetDouble(d);
      return corekit::Error();
    }
    if ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']')) return corekit::Error();
    if (t[0] == '&' && anchors) {
      const size_t blank = t.find(' ');
      useageValues[t.substr(1, blank == std::string_view::npos ? blank : blank - 1)] = NodeRef(e);
      if (blank == std::string_view::npos) {
        e->Reset(kObject);
        return corekit::Error();
      }
      const std::string_view rest = spaceTrim(t.substr(blank + 1));
      if (rest.empty()) {
        e->SetString("");
        return corekit::Error();
      }
      return parseStringValue(e, rest, false);
    }
    if (t[0] == '*') {
      if (QvValue* anchor = Anchor(UpToBlank(t.substr(1)))) {
        corekit::Error err = Budget(anchor, false);
        if (!err) e->CopyFrom(anchor, fparentCache);
        return err;
      }
    }
    e->SetString(t);
    return corekit::Error();
  }

  // The member of the key reset to the kind; an array parent takes a
  // decimal key as an element position.
  NodeRef Member(QvValue* parent, std::string_view key, ValueType kind) {
    NodeRef m = parent->SetKeyCached(key, kind, fparentCache);
    m->Reset(kind);
    return m;
  }

  QvValue* Anchor(std::string_view name) const {
    auto it = useageValues.find(name);
    return it == useageValues.end() ? nullptr : it->second.get();
  }

  // Counts the copy of source (without source itself when only its
  // members are copied) against the load's budget, and fails when it
  // would exceed it or nest too deep.
  corekit::Error Budget(const QvValue* source, bool membersOnly) {
    size_t nodes = 0;
    const size_t left = kMaxCopiedNodes - copied_;
    const int height = Measure(source, left, &nodes);
    if (nodes > left || fParsingValues.size() + static_cast<size_t>(height) > kMaxCodecDepth) return Fail();
    if (membersOnly) nodes--;
    copied_ += nodes;
    return corekit::Error();
  }

  // Nodes (counted up to just past limit) and height of a tree.
  static int Measure(const QvValue* v, size_t limit, size_t* nodes) {
    if (++*nodes > limit) return 0;
    int height = 0;
    v->Visit([&](std::string_view, const QvValue* child) {
      if (child != nullptr) height = std::max(height, Measure(child, limit, nodes));
      return *nodes <= limit;
    });
    return height + 1;
  }

  int64_t Expected() const {
    const bool item = fParsingValues.back().isMapArrayNode;
    return lastSpaceCount + (ifFirstObjEle && item ? 2 : 0);
  }

  QvValue* Top() const { return fParsingValues.back().v.get(); }

  // The root entry stays.
  void Pop() {
    if (fParsingValues.size() > 1) fParsingValues.pop_back();
  }

  corekit::Error Push(bool mapItem, int64_t n, NodeRef v) {
    if (fParsingValues.size() > kMaxCodecDepth) return Fail();
    fParsingValues.push_back({mapItem, n, std::move(v)});
    return corekit::Error();
  }

  corekit::Error Fail() const { return corekit::Errorf("无效的Yaml格式：%s", std::string(line_)); }

  // Set by a list item holding a key line: the next line is expected two
  // columns deeper.
  bool ifFirstObjEle = false;
  int64_t lastSpaceCount = -1;  // indentation of the last line handled
  ValueCache* fparentCache = nullptr;
  std::string_view parseData;
  std::vector<yamlNode> fParsingValues;
  // Anchor names are views of the input, valid for the load.
  std::unordered_map<std::string_view, NodeRef> useageValues;
  std::string_view line_;  // the text failures quote
  size_t copied_ = 0;
};

// Each thread reuses one state, so a load allocates only nodes and key
// texts; it holds no node or anchor between loads.
yamlParser* newyamParser() {
  thread_local yamlParser state;
  return &state;
}

void freeyamlParser(yamlParser* p) { p->Release(); }

}  // namespace

corekit::Error QvValue::LoadFromYaml(std::string_view text) {
  if (ReadOnly()) return corekit::Error();
  Clear();
  const size_t start = text.find_first_not_of("\t\n\r ");
  if (start == std::string_view::npos) return corekit::Error();
  text.remove_prefix(start);
  Reset(text[0] == '-' ? kArray : kObject);
  yamlParser* p = newyamParser();
  corekit::Error err = p->Load(this, text);
  freeyamlParser(p);
  return err;
}

}  // namespace qvsvalue
