/*
 * Runs the plugin through the registry, twice with an in-process responder under a test clock and
 * once over Redis with the responder type that real configurations name. Load binds the plugin and
 * waits for the patrol thread, Request feeds it heads, and Cycle moves the clock by one period and
 * collects the answers. DayOf takes each frame apart and decrypts it with OpenSSL, so the expected
 * values do not rest on the plugin's own cipher code.
 */
#include "pkg/VekEncryptMessage/encrypt_message_plg.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "corekit/byte_builder.h"
#include "corekit/clock.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "pkg/VekEncryptMessage/register.h"
#include "pkg/mqmsg/frame.h"
#include "pkg/mqmsg/register.h"
#include "vek-plugs/sp/redis/redis_testing.h"
#include "vek-plugs/sp/sputils/sp_object.h"
#include "vek-plugs/sp/sputils/subchannel.h"

namespace VekEncryptMessage {
namespace {

using tasks::Eventually;

// "sp.keytestresp": a responder stand-in. Request publishes a framed
// request on "DATA" as the real responder does; ExecuteAction records
// the answers.
class FakeResponder : public corekit::Object, public subpub::ISubA, public corekit::ActionExecutor {
 public:
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn) override {
    hub.Sub(id, topic, std::move(fn));
  }
  bool Unsub(const std::string& id, const std::string& topic) override { return hub.Unsub(id, topic).second; }
  std::pair<std::any, corekit::Error> ExecuteAction(int64_t, const corekit::Args& args) override {
    // Answers come from the task group's threads while the test reads the list.
    std::lock_guard lock(mu);
    // Both at() and any_cast throw on a mismatch, so a change in the order or the types of the
    // plugin's arguments (topic, head, frame) does not pass unnoticed.
    sent.emplace_back(std::any_cast<std::string>(args.at(0)), std::any_cast<std::string>(args.at(1)),
                      std::any_cast<corekit::Bytes>(args.at(2)).str());
    return {};
  }
  void Request(const std::string& head) {
    corekit::BytesBuilder w;
    mqmsg::PackMsg(w, head, "ignored body");
    // The leading 0 is the code onSubData asks for; any other code would be dropped. Tests read
    // KeyRefs right after Request, so they count on Pub running the callback before it returns.
    hub.Pub(sputils::kTopicData, 0, corekit::MakeArgs(int64_t{0}, corekit::Bytes(w.String())));
  }
  // (response topic, head, frame) in sending order.
  std::vector<std::tuple<std::string, std::string, std::string>> Sent() {
    std::lock_guard lock(mu);
    return sent;
  }
  void Forget() {
    std::lock_guard lock(mu);
    sent.clear();
  }

  sputils::Subchannel hub;
  std::mutex mu;
  std::vector<std::tuple<std::string, std::string, std::string>> sent;  // guarded by mu
};

// The first call registers the connection type; an object appears under its name only when a
// plugin binds a "conntype=keytestresp" text. Tests therefore call this once before Load, to
// register, and again after it, to get the object. For a name not bound yet the result is null.
std::shared_ptr<FakeResponder> Responder(const std::string& name) {
  // The map is never destroyed, so the registered creator can still use it while the process shuts
  // down.
  static auto& made = *new std::map<std::string, std::shared_ptr<FakeResponder>>();
  static std::mutex mu;
  static const bool registered = [] {
    sputils::RegisterSpType({"sp.keytestresp"}, {"name"}, sputils::ListedKeys({"name"}), [](const std::string& key) {
      corekit::StrMap m;
      m.URLFormDecode(key);
      auto r = std::make_shared<FakeResponder>();
      std::lock_guard lock(mu);
      made[m.StringByName("name", "")] = r;
      return std::any(corekit::ObjectPtr(r));
    });
    return true;
  }();
  (void)registered;
  std::lock_guard lock(mu);
  return made[name];
}

// The day text a frame carries, decrypted by OpenSSL itself.
std::string DayOf(const std::string& frame, const std::string& key, const std::string& iv = "0123456789abcdef") {
  // 3 header bytes, 26 payload bytes and 3 CRC bytes. The payload is 2 bytes for the message
  // number and 24 of Base64: the length 26 is 0x1A, and number 11 in 12 bits followed by four zero
  // bits gives 00 B0.
  EXPECT_EQ(frame.size(), 32u);
  EXPECT_EQ(frame.substr(0, 5), std::string("\xD3\x00\x1A\x00\xB0", 5));
  EXPECT_TRUE(gnss::testing::CrcOk(frame));
  corekit::BytesBuilder raw;
  EXPECT_FALSE(raw.AppendBufFromBase64Str(frame.substr(5, 24)).second);
  const std::string cipher = raw.String();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(32, '\0');
  int n = 0, tail = 0;
  // The cipher is fixed to AES-128, so key must hold 16 bytes; callers add the zero bytes
  // themselves.
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
  // A wrong key or vector as a rule shows in the padding check or in the text; "<bad>" equals no
  // day text, so the comparison in the test fails.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1) return "<bad>";
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// Once the patrol thread has applied what was queued before, such as the
// plugin's cycle entry, the test clock can move it.
void PatrolSettled() {
  // The flag is shared with the task, which may still run after the wait below has given up and
  // this function has returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks::DefaultPatrolTask()->AddTaskOnceA1([done](const std::any&) { done->store(true); }, std::any());
  EXPECT_TRUE(Eventually([&] { return done->load(); }));
}

std::shared_ptr<VekEncryptMessagePlg> Load(const std::string& json) {
  Register();
  EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(json).err);
  PatrolSettled();
  return std::dynamic_pointer_cast<VekEncryptMessagePlg>(plgbase::FindPlug("keysvc"));
}

// The frames sent since the last call, after one cycle.
std::vector<std::tuple<std::string, std::string, std::string>> Cycle(corekit::ScopedTestClock& clock,
                                                                     FakeResponder& r, size_t n) {
  // Forgotten before the clock moves, so that answers of an earlier cycle do not satisfy the wait.
  r.Forget();
  clock.Advance(10 * corekit::Second);
  // n is a lower bound: tests that need an exact number check the size of the result themselves.
  EXPECT_TRUE(Eventually([&] { return r.Sent().size() >= n; }));
  return r.Sent();
}

TEST(VekEncryptMessagePlgTest, StartedRequestersGetTheDayOfYearUnderTheirKeyEveryCycle) {
  // 2026 is no leap year, so 31 December is day 365. The first cycle falls at 23:59:10, still on
  // that day.
  corekit::ScopedTestClock clock(corekit::Time::Date(2026, 12, 31, 23, 59, 0, 0, corekit::Zone::UTC()));
  Responder("a");
  auto plg = Load(R"({"id":"keysvc","type":"plgs.vekencrypt.rtcmmsg","conf":{"subConf":"conntype=keytestresp&name=a"}})");
  ASSERT_TRUE(plg);
  auto r = Responder("a");
  ASSERT_TRUE(r);
  r->Request("uuid=r1&resptopic=t1&aes=k5key&flag=0");
  r->Request("uuid=r2&resptopic=t2&aes=k5key");
  r->Request("uuid=r2&resptopic=t2&aes=otherkey");  // registered already: its key stays
  r->Request("uuid=r3&resptopic=t3");               // no key: sixteen zero bytes
  r->Request("resptopic=t4&aes=x");                 // no request id: ignored
  // r1 and r2 share one entry and r3 uses the empty key text. "otherkey" and "x" are missing
  // because their requests changed nothing.
  EXPECT_EQ(plg->KeyRefs(), (std::map<std::string, int32_t>{{"", 1}, {"k5key", 2}}));

  const std::string k5 = "k5key" + std::string(11, '\0'), zero(16, '\0');
  auto sent = Cycle(clock, *r, 3);
  ASSERT_EQ(sent.size(), 3u);
  // The key entries are encrypted in separate tasks, so the answers are looked up by topic and not
  // by position.
  std::map<std::string, std::tuple<std::string, std::string, std::string>> byTopic;
  for (const auto& s : sent) byTopic[std::get<0>(s)] = s;
  EXPECT_EQ(std::get<1>(byTopic["t1"]), "uuid=r1");
  EXPECT_EQ(std::get<1>(byTopic["t3"]), "uuid=r3");
  EXPECT_EQ(DayOf(std::get<2>(byTopic["t1"]), k5), "365");
  EXPECT_EQ(std::get<2>(byTopic["t1"]), std::get<2>(byTopic["t2"]));  // one encryption per key
  EXPECT_EQ(DayOf(std::get<2>(byTopic["t3"]), zero), "365");

  // Midnight UTC: the day text starts again.
  clock.Set(corekit::Time::Date(2027, 1, 1, 0, 0, 5, 0, corekit::Zone::UTC()));
  sent = Cycle(clock, *r, 3);
  // Whichever answer came first is checked; its topic tells which key it was encrypted with.
  EXPECT_EQ(DayOf(std::get<2>(sent[0]), std::get<0>(sent[0]) == "t3" ? zero : k5), "1");

  // A stop lowers the count; the last one drops the key entry.
  r->Request("uuid=r1&resptopic=t1&flag=1");
  EXPECT_EQ(plg->KeyRefs(), (std::map<std::string, int32_t>{{"", 1}, {"k5key", 1}}));
  r->Request("uuid=r2&resptopic=t2&flag=1");
  // A stop for an unknown request must leave the counts as they are.
  r->Request("uuid=nobody&resptopic=t9&flag=1");
  EXPECT_EQ(plg->KeyRefs(), (std::map<std::string, int32_t>{{"", 1}}));

  // A reconfiguration keeps the registered requesters' frames.
  ASSERT_EQ(Load(R"({"id":"keysvc","type":"plgs.vekencrypt.rtcmmsg","conf":{"subConf":"conntype=keytestresp&name=a","msgshowlvl":3}})"),
            plg);
  // Two requesters have stopped, so one answer is all that is due. That it still comes shows that
  // the hub and the subscription of r3 outlived the second configuration.
  sent = Cycle(clock, *r, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<0>(sent[0]), "t3");

  EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"keysvc","type":"NONE"})").err);
}

TEST(VekEncryptMessagePlgTest, KeyIsNeverLoggedAndTheVectorIsASetting) {
  corekit::ScopedTestClock clock(corekit::Time::Date(2026, 2, 1, 12, 0, 0, 0, corekit::Zone::UTC()));
  Responder("b");
  auto plg = Load(R"({"id":"keysvc","type":"plgs.vekencrypt.rtcmmsg",)"
                  R"("conf":{"subConf":"conntype=keytestresp&name=b","aesiv":"iv-of-sixteen-16"}})");
  ASSERT_TRUE(plg);
  auto r = Responder("b");
  r->Request("uuid=r1&resptopic=t1&aes=secretkey");
  r->Request("uuid=r2&resptopic=t2");
  auto sent = Cycle(clock, *r, 2);
  for (const auto& s : sent) {
    // "secretkey" has 9 characters, so 7 zero bytes fill the key. 1 February is day 31 + 1 = 32.
    const std::string key = std::get<0>(s) == "t1" ? "secretkey" + std::string(7, '\0') : std::string(16, '\0');
    EXPECT_EQ(DayOf(std::get<2>(s), key, "iv-of-sixteen-16"), "32");
  }
  std::vector<std::string> lines;
  auto list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(plg->DoStatusRequestRequest({std::string("type=98")}));
  list->Range([&](const corekit::Args& values) {
    for (const auto& v : values) lines.push_back(corekit::FormatValue(v));
    return true;
  });
  bool warned = false;
  for (const auto& l : lines) {
    // The key text was part of a request head that the plugin logs, so it would show here if the
    // head were written out as received.
    EXPECT_EQ(l.find("secretkey"), std::string::npos) << l;
    warned = warned || l.find("未提供aes") != std::string::npos;
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(std::any_cast<std::string>(plg->DoStatusRequestRequest({std::string("type=4")})).starts_with("ntripclt: sp alive-n: "));
  EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"keysvc","type":"NONE"})").err);
}

TEST(VekEncryptMessagePlgTest, RequesterOverRedisGetsItsFrameThroughTheResponder) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  redis::RegisterRedisOnce();
  mqmsg::Register();
  const std::string q = redis::TestKey("req"), a = redis::TestKey("resp");
  // Both ends share this text and so meet on the same request queue. Only the requester adds an
  // answer topic; the plugin learns it from "resptopic" in the head.
  const std::string redisAt = "req.conntype=redis&req.connstr=" + addr + "&req.topic=" + q +
                              "&resp.conntype=redis&resp.connstr=" + addr;
  auto plg = Load(R"({"id":"keysvc","type":"plgs.vekencrypt.rtcmmsg","conf":{"subConf":"conntype=mqbinmsgresp&)" +
                  redisAt + R"("}})");
  ASSERT_TRUE(plg);
  corekit::StrMap reqConf;
  reqConf.URLFormDecode("conntype=mqbinmsgreq&" + redisAt + "&resp.topic=" + a);
  auto [ref, err] = sputils::CheckCreateSPObjRef(reqConf);
  ASSERT_FALSE(err);
  auto node = std::dynamic_pointer_cast<subpub::ISubA>(std::any_cast<corekit::ObjectPtr>(ref->GetObject()));
  ASSERT_FALSE(ref->CheckStart());
  redis::Inbox inbox(*node, {"r1"}, "r1");
  // The subscriptions are made in the background: ask until a frame comes
  // (the first cycle at the latest 10 s after the start).
  const std::string start = "uuid=r1&resptopic=" + a + "&aes=k5key&flag=0";
  int polls = 0;
  ASSERT_TRUE(Eventually([&] {
    // Asking again does no harm: the plugin passes over a start for a request it already has. One
    // request in every hundred polls keeps the queue short.
    if (polls++ % 100 == 0) ref->ExecuteAction(0, corekit::MakeArgs(start));
    return inbox.HasPrefix("r1|0|");
  }));
  const std::string line = inbox.Lines().front();
  // "r1|0|" takes 5 bytes, the frame 32 and "|uuid=r1" 8, which is why the frame is cut out at
  // offset 5 and the head at 37.
  ASSERT_EQ(line.size(), 5 + 32 + 8u);
  EXPECT_EQ(line.substr(37), "|uuid=r1");
  EXPECT_EQ(DayOf(line.substr(5, 32), "k5key" + std::string(11, '\0')),
            std::to_string(corekit::Now().UTC().YearDay()));
  inbox.Leave();
  ref->ReleaseRef();
  EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"keysvc","type":"NONE"})").err);
}

}  // namespace
}  // namespace VekEncryptMessage
