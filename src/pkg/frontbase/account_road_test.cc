// The account road every front end's rovers take (login, timer ping,
// logout, kick-out), through a small front end of the test's own that
// uses nothing but what the front ends share, on a real caster engine.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "pkg/frontbase/account_texts.h"
#include "pkg/frontbase/front_plugin.h"
#include "pkg/frontbase/front_testing.h"
#include "pkg/vekcomm/local_kickout.h"
#include "pkg/vekcomm/register.h"
#include "vek-plugs/sp/ntripcaster/caster_testing.h"
#include "vek-plugs/sp/ntripcaster/register.h"

namespace frontbase {
namespace {

using frontbase::testing::StandInAuth;
using ntripcaster::testing::Eventually;
using ntripcaster::testing::Peer;

std::atomic<int32_t>& alive() {
  static std::atomic<int32_t> n{0};
  return n;
}

class TestFront;

// A rover that logs in at connection, pings at every block and on its
// timer, and logs out at its close.
class TestRover : public RoverBase, public std::enable_shared_from_this<TestRover> {
 public:
  TestRover(ntripcaster::ClientPtr c, std::weak_ptr<TestFront> owner, std::weak_ptr<RoverAdapter> adp)
      : RoverBase(alive()), owner(std::move(owner)), adp(std::move(adp)), c(std::move(c)) {}
  std::optional<std::string> innerGetValue(const std::string& name, const EscapeFunc& esc, bool withPass) override {
    if (name == "user") return esc(user);
    if (name == "pass" && withPass) return esc(pass);
    if (name == "recvBytes") return std::to_string(recvBytes.load());
    if (name == "sendBytes") return std::to_string(sendBytes.load());
    return RoverBase::innerGetValue(name, esc, withPass);
  }
  void OnLogin(const ntripcaster::NtripRequestHead& head) override;
  void OnConnected() override {}
  void OnData(const corekit::Bytes& bytes) override;
  void OnClosed(const std::string&) override;
  void OnPingTimer() override;
  corekit::Error Close() override {
    {
      std::lock_guard l(mu);
      c.reset();
    }
    if (auto a = adp.lock()) a->Remove(sid);
    return {};
  }

  const std::weak_ptr<TestFront> owner;
  const std::weak_ptr<RoverAdapter> adp;
  std::mutex mu;
  ntripcaster::ClientPtr c;  // guarded by mu; none after Close
  std::string user, pass;    // guarded by mu, from the login on
};

class TestFront : public FrontPlugin {
 public:
  TestFront() : FrontPlugin("stellix.caster", alive(), false) {}
  std::shared_ptr<RoverBase> NewRover(const ntripcaster::ClientPtr& c, std::weak_ptr<RoverAdapter> adp) override {
    return std::make_shared<TestRover>(c, std::static_pointer_cast<TestFront>(shared_from_this()), std::move(adp));
  }

 private:
  void reloadOwn(const wrapper::SuperValue& conf) override { links.Reload(conf, GetPlugID()); }
  bypass::ByPassMananger& groups() override { return none; }
  corekit::Bytes indexPage() const override { return FrontIndex({}, "", {}); }
  std::optional<std::any> ownPage(int64_t, const wrapper::SuperValue&) override { return std::nullopt; }
  bypass::ByPassMananger none;
};

void TestRover::OnLogin(const ntripcaster::NtripRequestHead& head) {
  std::lock_guard l(mu);
  std::tie(user, pass, std::ignore) = head.ExtractBasicAuth();
  auto plg = owner.lock();
  if (!plg) return;
  authFlag = ntripcaster::kAuthAccepted;
  if (auto [reply, err] = plg->AuthLogin(*this); err) {
    RefuseFor(err.Error());
    return;
  }
  // As the front ends do: listed before the reply, so a rover that has its
  // reply can be cut.
  ListRover(shared_from_this(), c, user, kPingInterval);
}

void TestRover::OnData(const corekit::Bytes& bytes) {
  std::lock_guard l(mu);
  CountRecv(bytes.size());
  if (auto plg = owner.lock(); plg && c && plg->AuthPing(*this)) c->ReqDis(ntripcaster::kReasonAuthError);
}

void TestRover::OnPingTimer() {
  std::lock_guard l(mu);
  if (auto plg = owner.lock(); plg && c && plg->AuthPing(*this)) c->ReqDis(ntripcaster::kReasonAuthError);
}

void TestRover::OnClosed(const std::string&) {
  UnlistRover(*this);
  std::lock_guard l(mu);
  if (auto plg = owner.lock()) plg->AuthLogout(*this);
}

std::string head(const std::string& basic) {
  return "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP t\r\nAuthorization: Basic " + basic + "\r\n\r\n";
}
const char* const kAlice = "YWxpY2U6cHc=";  // alice:pw

class AccountRoad : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      ntripcaster::Register();
      vekcomm::Register();
      testing::RegisterStandInAuth();
      factory::RegisterCreateFunc("test.front", plgbase::CreatePlugWithID<TestFront>);
    });
    RegistryTest::SetUp();
    ASSERT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":"auth1","type":"test.auth"})").err);
    auth = dynamic_cast<StandInAuth*>(plgbase::FindPlug("auth1").get());
  }
  // A front end on a free loopback port; its port.
  uint16_t Start(const std::string& id, const std::string& members) {
    EXPECT_FALSE(plgbase::PlgCheckReloadFromJSONStr(R"({"id":")" + id +
                                                    R"(","type":"test.front","conf":{"addr":"127.0.0.1:0")" + members +
                                                    "}}")
                     .err);
    auto plg = std::dynamic_pointer_cast<TestFront>(plgbase::FindPlug(id));
    EXPECT_TRUE(plg);
    if (!plg) return 0;
    EXPECT_TRUE(Eventually([&] { return plg->Adapter() && !plg->Adapter()->ListenAddr().empty(); }));
    return ntripcaster::testing::PortOf(plg->Adapter()->ListenAddr());
  }
  static std::vector<std::shared_ptr<TestRover>> Rovers(const std::string& id) {
    auto plg = std::dynamic_pointer_cast<TestFront>(plgbase::FindPlug(id));
    return plg && plg->Adapter() ? plg->Adapter()->Sessions<TestRover>() : std::vector<std::shared_ptr<TestRover>>{};
  }
  static void LogIn(Peer& rover) {
    ASSERT_TRUE(rover.Send(head(kAlice)));
    ASSERT_EQ(rover.Recv(14), "ICY 200 OK\r\n\r\n");
  }
  // Until the rover of "f1" has taken n bytes and the block that brought
  // them is handled: OnData counts the block first and pings after, under
  // the rover's lock.
  static bool Handled(int64_t n) {
    return Eventually([&] {
      auto r = Rovers("f1");
      if (r.empty() || r[0]->recvBytes.load() != n) return false;
      std::lock_guard l(r[0]->mu);
      return true;
    });
  }
  // "alice" logged in at the front end "f1" and listed.
  std::unique_ptr<Peer> OneRover() {
    auto rover = std::make_unique<Peer>(Start("f1", R"(,"auth":"auth1")"));
    LogIn(*rover);
    EXPECT_TRUE(Eventually([&] { return Rovers("f1").size() == 1; }));
    return rover;
  }

  StandInAuth* auth = nullptr;
};

TEST_F(AccountRoad, ARoverIsPingedOnceItsGapHasPassedAndNotBefore) {
  corekit::ScopedTestClock clock;
  auto owned = OneRover();
  Peer& rover = *owned;
  // The first block pings, a block within its gap does not; the timer
  // pings once the gap has passed, and again one gap later.
  ASSERT_TRUE(rover.Send("x"));
  ASSERT_TRUE(Handled(1));
  EXPECT_EQ(auth->Pings().size(), 1u);
  clock.Advance(kPingInterval - corekit::Second);
  ASSERT_TRUE(rover.Send("y"));
  ASSERT_TRUE(Handled(2));
  EXPECT_EQ(auth->Pings().size(), 1u);
  for (size_t n = 2; n <= 3; n++) {
    ASSERT_TRUE(testing::AdvanceUntil(clock, [&] { return auth->Pings().size() >= n; })) << n;
  }
  corekit::StrMap m;
  m.URLFormDecode(auth->Pings().back());
  EXPECT_EQ(m["user"], "alice");
  EXPECT_EQ(m["recvbytes"], "2");
  EXPECT_EQ(m.count("pass"), 0u);
}

TEST_F(AccountRoad, ARoverGoneLeavesNoPingWorkerKeyBehind) {
  // Timer pings run on the shared workers under the rover's id: each
  // churned login would leave its key there until the idle clean-up.
  corekit::ScopedTestClock clock;
  const uint16_t port = Start("f1", R"(,"auth":"auth1")");
  std::vector<std::string> sids;
  for (int i = 0; i < 3; i++) {
    Peer rover(port);
    LogIn(rover);
    ASSERT_TRUE(Eventually([&] { return Rovers("f1").size() == 1; }));
    sids.push_back(Rovers("f1")[0]->Sid());
    const size_t pinged = auth->Pings().size() + 1;
    ASSERT_TRUE(testing::AdvanceUntil(clock, [&] { return auth->Pings().size() >= pinged; }));
    rover.Close();
    ASSERT_TRUE(Eventually([&] { return auth->Logouts().size() == sids.size(); }));
  }
  for (const auto& sid : sids) {
    EXPECT_TRUE(Eventually([&] { return utils::DefaultWorkers()->GroupSimpleStatus(sid) == "NULL"; })) << sid;
  }
}

TEST_F(AccountRoad, ARefusedTimerPingCutsTheRoverAndLogsItOut) {
  corekit::ScopedTestClock clock;
  auto owned = OneRover();
  Peer& rover = *owned;
  {
    std::lock_guard l(auth->mu);
    auth->pingRefusal = "SESSION已经下线";
  }
  ASSERT_TRUE(testing::AdvanceUntil(clock, [&] { return auth->Logouts().size() == 1; }));
  EXPECT_EQ(rover.RecvAll(), "");
}

TEST_F(AccountRoad, ASessionPushedOutInThisProcessIsCutAtOnceWithoutANotice) {
  // Two front ends, no notice subscription: the account plugin's direct
  // call is all there is.
  const uint16_t p1 = Start("f1", R"(,"auth":"auth1")");
  const uint16_t p2 = Start("f2", R"(,"auth":"auth1")");
  Peer first(p1), second(p2);
  LogIn(first);
  LogIn(second);
  ASSERT_TRUE(Eventually([&] { return Rovers("f1").size() == 1 && Rovers("f2").size() == 1; }));
  const std::string a = Rovers("f1")[0]->Sid(), b = Rovers("f2")[0]->Sid();
  // Logged in within one second on two engines, each counting its
  // connections from 1: the ids still differ.
  EXPECT_NE(a, b);
  EXPECT_FALSE(vekcomm::LocalKickOut(a, "bob"));
  EXPECT_FALSE(vekcomm::LocalKickOut("nosuch", "alice"));
  ASSERT_TRUE(vekcomm::LocalKickOut(a, "alice"));
  EXPECT_EQ(first.RecvAll(), "");
  ASSERT_TRUE(Eventually([&] { return auth->Logouts().size() == 1; }));
  // The other rover is untouched.
  EXPECT_EQ(Rovers("f2").size(), 1u);
  char byte;
  EXPECT_EQ(recv(second.fd, &byte, 1, MSG_DONTWAIT), -1);
}

TEST_F(AccountRoad, LoginWithoutAUsableAccountPlugin) {
  // The test front end refuses rovers without "auth", as the gateway does.
  for (const char* members : {R"(,"auth":"nosuch")", ""}) {
    const uint16_t port = Start("f1", members);
    Peer rover(port);
    ASSERT_TRUE(rover.Send(head(kAlice)));
    EXPECT_EQ(rover.RecvAll(), "HTTP/1.0 401 Unauthorized\r\n\r\n") << members;
  }
  std::lock_guard l(auth->mu);
  EXPECT_TRUE(auth->logins.empty());
}

TEST(RoverBase, ByteCountsPassTwoGigabytes) {
  struct Bare : RoverBase {
    Bare() : RoverBase(alive()) {}
    void OnLogin(const ntripcaster::NtripRequestHead&) override {}
    void OnConnected() override {}
    void OnData(const corekit::Bytes&) override {}
    void OnClosed(const std::string&) override {}
    void OnPingTimer() override {}
    corekit::Error Close() override { return {}; }
  } r;
  for (int i = 0; i < 3; i++) r.CountSent(size_t{1} << 30);
  EXPECT_EQ(r.sendBytes.load(), int64_t{3} << 30);
}

}  // namespace
}  // namespace frontbase
