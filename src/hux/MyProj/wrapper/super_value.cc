/*
 * Keeps value trees alive behind shared handles and answers lookups with new handles over nodes of
 * the same tree. Make gives a root that has a value cache an ArenaRelease, and Child passes it on,
 * so the arena is freed after the last handle sharing it. Lookups by key or path first report what
 * was asked to the KeyRecord watching the node, if there is one. Text, bytes and files are parsed
 * through NewSVFromBufCache and so share its errors.
 */
#include "hux/MyProj/wrapper/super_value.h"

#include <atomic>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/key_record.h"
#include "hux/MyProj/wrapper/sv_internal.h"
#include "qvsvalue/json_reader.h"
#include "qvsvalue/value_cache.h"
#include "qvsvalue/value_file.h"

namespace wrapper {

namespace {

// A function-local static is built on first use, so a handle made during static initialization
// elsewhere is counted too. Relaxed order is enough because no other data is published through the
// count.
std::atomic<int32_t>& LiveHandles() {
  static std::atomic<int32_t> count{0};
  return count;
}

// Returns a pooled tree's arena once no handle over the tree is left.
struct ArenaRelease {
  explicit ArenaRelease(qvsvalue::QvValue* r) : root(r) {}
  ~ArenaRelease() { qvsvalue::FreeValue(root); }
  // A copy would free the same root a second time.
  ArenaRelease(const ArenaRelease&) = delete;
  ArenaRelease& operator=(const ArenaRelease&) = delete;
  qvsvalue::QvValue* root;
};

}  // namespace

// Shared by the copies of one SuperValue, so copying does not raise the live count, while each
// lookup that makes a new Handle does. Copying a Handle itself is barred, since the count would
// then drop more often than it rose.
struct SuperValue::Handle {
  Handle(qvsvalue::NodeRef n, bool cache, std::shared_ptr<ArenaRelease> r)
      : release(std::move(r)), val(std::move(n)), useCache(cache) {
    LiveHandles().fetch_add(1, std::memory_order_relaxed);
  }
  ~Handle() { LiveHandles().fetch_sub(1, std::memory_order_relaxed); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Members are destroyed in reverse order, so val drops its reference while the arena still
  // stands.
  std::shared_ptr<ArenaRelease> release;  // declared first: outlives val
  qvsvalue::NodeRef val;
  bool useCache;
};

SuperValue SuperValue::Make(qvsvalue::NodeRef node, bool useCache) {
  std::shared_ptr<ArenaRelease> release;
  // The release must be made here, before node is moved into the handle below.
  if (node && node->ValueCache() != nullptr) release = std::make_shared<ArenaRelease>(node.get());
  SuperValue sv;
  sv.h_ = std::make_shared<Handle>(std::move(node), useCache, std::move(release));
  return sv;
}

// Sharing the release lets a child outlive the handle it came from: the arena stays until the
// child is gone too. A child's UseCache() is false even under a pooled root.
SuperValue SuperValue::Child(qvsvalue::NodeRef node) const {
  SuperValue sv;
  sv.h_ = std::make_shared<Handle>(std::move(node), false, h_ ? h_->release : nullptr);
  return sv;
}

// Returns the node itself when src has no release or both handles share one. For a pooled src and
// a plain receiver the result is a clone made with the receiver's cache, here null, so it does not
// sit in src's arena.
qvsvalue::NodeRef SuperValue::Linkable(const SuperValue& src, qvsvalue::QvValue* node) const {
  // The source arena goes back to the pool with src's tree, whatever links
  // it; a tree of the same arena goes with it.
  const bool otherArena = src.h_ && src.h_->release && !(h_ && h_->release == src.h_->release);
  if (!otherArena) return qvsvalue::NodeRef(node);
  qvsvalue::QvValue* n = Val();
  return qvsvalue::clone(node, n ? n->ValueCache() : nullptr);
}

qvsvalue::QvValue* SuperValue::Val() const { return h_ ? h_->val.get() : nullptr; }
bool SuperValue::UseCache() const { return h_ && h_->useCache; }

// Copies of this SuperValue share the Handle and lose the node with it. Handles from earlier
// lookups keep their own reference and, in a pooled tree, the arena.
void SuperValue::Clear() {
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return;
  if (h_->release && h_->release->root == n) {
    // The arena itself goes back when the last handle over the tree does.
    n->Clear();
    h_->val = nullptr;
    // Comes after val is dropped, because this may be the last owner and free the arena at once.
    h_->release.reset();
    return;
  }
  qvsvalue::FreeValue(n);
  h_->val = nullptr;
}

void SuperValue::EncodeToQvValue(qvsvalue::QvValue* target) const {
  if (Val() != nullptr && target != nullptr) target->CopyFrom(Val(), target->ValueCache());
}

void SuperValue::Reset() {
  if (qvsvalue::QvValue* n = Val()) n->Reset(n->Type());
}

// The result holds views into path, so path's text must outlive it. There is always at least one
// key: "redis.addr" gives "redis" and "addr", "a..b" gives "a", "" and "b", and an empty path
// gives one empty key.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> keys;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) break;
    keys.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  keys.push_back(path.substr(start));
  return keys;
}

SuperValue SuperValue::ValueByName(std::string_view key) const {
  // Recorded before the search, so a key that is missing is recorded as well.
  if (KeyRecord* r = WatcherOf(Val())) r->Asked(key, "value", "");
  qvsvalue::QvValue* n = Val();
  qvsvalue::QvValue* c = n ? n->ValueByName(key) : nullptr;
  return c ? Child(qvsvalue::NodeRef(c)) : SuperValue();
}

qvsvalue::QvValue* SuperValue::innerFindByPath(std::string_view path) const {
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return nullptr;
  const std::vector<std::string_view> keys = SplitPath(path);
  if (KeyRecord* r = WatcherOf(Val())) {
    // For "a.b.c" the record gets "a" and "a.b.c", but not the step "a.b" between them.
    if (keys.size() > 1) {
      r->Asked(keys.front(), "value", "");
      r->Asked(path, "value", "");
    } else {
      r->Asked(keys.front(), "value", "");
    }
  }
  return n->ValueByPath(keys);
}

SuperValue SuperValue::ValueByPath(std::string_view path) const {
  qvsvalue::QvValue* c = innerFindByPath(path);
  return c ? Child(qvsvalue::NodeRef(c)) : SuperValue();
}

SuperValue SuperValue::ValueByPathEx(const std::vector<std::string>& keys) const {
  qvsvalue::QvValue* c = Val();
  if (KeyRecord* r = WatcherOf(Val()); r && !keys.empty()) r->Asked(keys.front(), "value", "");
  // Stops at the first missing step. An empty key list leaves c at this node, so the result is a
  // new handle over the node itself.
  for (size_t i = 0; c != nullptr && i < keys.size(); i++) c = c->ValueByName(keys[i]);
  return c ? Child(qvsvalue::NodeRef(c)) : SuperValue();
}

// The result is never none, so its bool test is true even when nothing was found; callers have to
// check Val(). Unlike lookups by key, this one is not recorded.
SuperValue SuperValue::ValueByIndex(int64_t i) const {
  qvsvalue::QvValue* n = Val();
  return Child(qvsvalue::NodeRef(n ? n->ValueByIndex(i) : nullptr));
}

bool SuperValue::Exists(std::string_view key) const {
  if (KeyRecord* r = WatcherOf(Val())) r->Asked(key, "value", "");
  qvsvalue::QvValue* n = Val();
  return n && n->ValueByName(key) != nullptr;
}

bool SuperValue::ExistsByPath(std::string_view path) const { return innerFindByPath(path) != nullptr; }

std::string SuperValue::KeyNameByIndex(int64_t i) const {
  qvsvalue::QvValue* n = Val();
  return n ? std::string(n->KeyNameByIndex(i)) : std::string();
}

int64_t SuperValue::Length() const {
  qvsvalue::QvValue* n = Val();
  return n ? n->Count() : 0;
}

bool SuperValue::IsObject() const { return Val() && Val()->Type() == qvsvalue::kObject; }
bool SuperValue::IsArray() const { return Val() && Val()->Type() == qvsvalue::kArray; }
bool SuperValue::IsString() const { return Val() && IsTextNode(Val()); }

qvsvalue::NodeRef SuperValue::ForceNode(std::string_view path, qvsvalue::ValueType kind) {
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return nullptr;
  const std::vector<std::string_view> keys = SplitPath(path);
  return n->ForcePath(kind, keys);
}

// ForceNode cuts the key at every ".", so "a.b" forces two steps here just as it does through
// ForceByPath.
SuperValue SuperValue::ForceByName(std::string_view key) {
  qvsvalue::NodeRef c = ForceNode(key, qvsvalue::kObject);
  return c ? Child(std::move(c)) : SuperValue();
}

SuperValue SuperValue::ForceByPath(std::string_view path) { return ForceByName(path); }

SuperValue SuperValue::ForceArrayByPath(std::string_view path) {
  qvsvalue::NodeRef c = ForceNode(path, qvsvalue::kArray);
  return c ? Child(std::move(c)) : SuperValue();
}

SuperValue SuperValue::CloneCache(bool pooled) const {
  qvsvalue::QvValue* n = Val();
  if (n == nullptr) return SuperValue();
  SuperValue sv = Make(n->Clone(pooled), pooled);
  // Reads of a plugin's own copy of its settings are reads of them.
  WatchCopy(n, sv.Val());
  return sv;
}

SuperValue NewSVObjectCache(bool pooled) {
  return SuperValue::Make(pooled ? qvsvalue::NewCacheValue(qvsvalue::kObject) : qvsvalue::NewValue(qvsvalue::kObject),
                          pooled);
}

SuperValue NewSVArrayCache(bool pooled) {
  return SuperValue::Make(pooled ? qvsvalue::NewCacheValue(qvsvalue::kArray) : qvsvalue::NewValue(qvsvalue::kArray),
                          pooled);
}

// Bypasses Make on purpose of ownership: the handle gets no ArenaRelease even if the node has a
// cache, since a second release over an already owned root would free it twice. Whoever owns a
// pooled tree must keep it alive meanwhile.
SuperValue NewSVFromVal(qvsvalue::QvValue* node) {
  SuperValue sv;
  sv.h_ = std::make_shared<SuperValue::Handle>(qvsvalue::NodeRef(node), false, nullptr);
  return sv;
}

std::pair<SuperValue, corekit::Error> NewSVFromBufCache(std::string_view json, bool pooled) {
  auto [root, err] = qvsvalue::NewValueFromJson(json, pooled, false);
  if (err) return {SuperValue(), err};
  // A missing root without a reader error is turned into an error, so a result without one has a
  // node.
  if (!root) return {SuperValue(), corekit::Errorf("JSON解析异常, 数据:%s", std::string(json))};
  // UseCache() stays false even for a pooled parse; Make finds the arena through the root's own
  // cache.
  return {SuperValue::Make(std::move(root), false), corekit::Error()};
}

// Only a parse error brings the new object; a parsed value is returned without checking that it is
// an object.
SuperValue NewSVObjectFromBufIfErrThenNewCache(std::string_view json, bool pooled) {
  auto [sv, err] = NewSVFromBufCache(json, pooled);
  return err ? NewSVObjectCache(pooled) : sv;
}

std::pair<SuperValue, corekit::Error> NewSVFromFileCache(const std::string& path, bool pooled) {
  auto [data, err] = qvsvalue::ReadFile(path);
  if (err) return {SuperValue(), err};
  return NewSVFromBufCache(data, pooled);
}

// any_cast matches the exact stored type, so a std::string_view or a char* takes none of the text
// branches and ends in the error.
std::pair<SuperValue, corekit::Error> NewSVFrom(const std::any& v, bool pooled) {
  if (const auto* s = std::any_cast<std::string>(&v)) return NewSVFromBufCache(*s, pooled);
  if (const auto* s = std::any_cast<const char*>(&v)) return NewSVFromBufCache(*s, pooled);
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) return NewSVFromBufCache(b->view(), pooled);
  if (const auto* b = std::any_cast<std::vector<uint8_t>>(&v)) return NewSVFromBufCache(qvsvalue::kinds::BytesOf(*b), pooled);
  if (const auto* h = std::any_cast<SuperValue>(&v)) {
    // None in gives none out without an error, so callers must test the handle as well as the
    // error.
    if (!*h) return {SuperValue(), corekit::Error()};
    return {pooled ? h->CloneCache(true) : *h, corekit::Error()};
  }
  qvsvalue::QvValue* node = nullptr;
  if (const auto* p = std::any_cast<qvsvalue::QvValue*>(&v)) node = *p;
  if (const auto* r = std::any_cast<qvsvalue::NodeRef>(&v)) node = r->get();
  // A null node pointer skips this and is reported as unknown data.
  if (node != nullptr) return {pooled ? NewSVFromVal(node).CloneCache(true) : NewSVFromVal(node), corekit::Error()};
  // "%v": the core formatter gives a number a sign under "%+v".
  return {SuperValue(), corekit::Errorf("未知的数据:%v", v)};
}

SuperValue CloneFrom(const SuperValue& h) { return h ? h.CloneCache(true) : SuperValue(); }

SuperValue GetValueByName(const SuperValue& h, std::string_view key) {
  return h ? h.ValueByName(key) : SuperValue();
}

int32_t LiveHandleCount() { return LiveHandles().load(std::memory_order_relaxed); }

std::string GetSuperValueStatus() { return corekit::Sprintf("objalive-cnt:%d", LiveHandleCount()); }

SuperValue GetSVFromArgs(const corekit::Args& args) {
  if (args.empty()) return SuperValue();
  // The pointer form of any_cast answers null for another type instead of throwing.
  const auto* h = std::any_cast<SuperValue>(&args[0]);
  return h ? *h : SuperValue();
}

}  // namespace wrapper
