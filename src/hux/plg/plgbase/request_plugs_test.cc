/*
 * Runs both ends of a request link in one process and checks answers, refusals, malformed
 * messages, closing and status pages. A request goes from Ask to "caller", through the bridge to
 * the topic "rq/req" and on to "server", which asks its implementation and answers on "rq/resp",
 * where "caller" matches the id. The fixture loads all but the server, so a test can also run with
 * nobody serving.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "corekit/bytes.h"
#include "corekit/subpub/default_hubs.h"
#include "hux/plg/plgbase/handle_testing.h"
#include "hux/plg/plgbase/plugs_register.h"
#include "hux/plg/plgbase/request_from_ex.h"
#include "hux/plg/plgbase/request_impl_ex.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;

// Drops the parse error, so it suits only literals known to be valid JSON.
wrapper::SuperValue J(const char* json) { return wrapper::NewSVFromBuf(json).first; }

// A transport between processes, in one process: what is dispatched to it
// is published on the process's exact-topic hub, and channel subscribers
// are subscribers of that hub.
struct HubBridge : PlgBase, IDispatchData, utils::ISubscribe, utils::IUnSubscribe {
  corekit::Error DispatchData(const std::string& topic, const std::any&, const std::any& data,
                              const std::any&) override {
    // The value is passed on without a text round trip, so subscribers can receive handles to one
    // tree. The count of receivers is ignored: a request nobody hears is no dispatch error and
    // shows up only as a timeout.
    subpub::DefaultSubchannel()->Pub(topic, 0, {data});
    return {};
  }
  void SubscribeChannel(const std::string& channel, std::any id, utils::SubscribeCallBack cb) override {
    subpub::DefaultSubchannel()->Sub(IdText(id), channel,
                                     [cb](const std::string&, const std::string& topic, const corekit::Args& args) {
                                       bool stop = false;
                                       return cb({}, topic, {}, args.empty() ? std::any() : args[0], {}, stop);
                                     });
  }
  bool UnsubscribeChannel(const std::string& channel, const std::any& id) override {
    return subpub::DefaultSubchannel()->Unsub(IdText(id), channel);
  }
  // The subscriber object's address serves as the hub's id, so unsubscribing must pass the same
  // object as subscribing did.
  static std::string IdText(const std::any& id) { return AddressText(corekit::ObjectOf(id)); }
};

// Answers {"got": the request}; {"fail": 1} fails, {"text": 1} answers
// with text that is no JSON.
struct EchoImpl : PlgBase, utils::IRequestIntf {
  std::any DoRequest(const corekit::Args& args) override {
    auto req = std::any_cast<wrapper::SuperValue>(args.at(0));
    // Noted before the outcome is chosen, so failed requests appear in the log too.
    Calls().Add("impl:" + req.AsJSONBytesEx(false, false));
    if (req.AsInt64("fail", 0) == 1) return corekit::NewError("impl failed");
    if (req.AsInt64("text", 0) == 1) return std::string("not json");
    wrapper::SuperValue answer = wrapper::NewSVObject();
    answer.SetKeyRecord("got", req);
    return answer;
  }
};

// Notes the JSON text of every message on a topic of the process hub.
class Spy {
 public:
  // The hub holds a callback bound to this object until the destructor unsubscribes it. The id
  // "spy" is fixed, so two spies alive at once need different topics.
  explicit Spy(std::string topic) : topic_(std::move(topic)) {
    subpub::DefaultSubchannel()->Sub("spy", topic_, [this](const std::string&, const std::string&,
                                                            const corekit::Args& args) {
      const auto* v = std::any_cast<wrapper::SuperValue>(&args.at(0));
      std::lock_guard lock(mu_);
      seen_.push_back(v ? v->AsJSONBytesEx(false, false) : testing::DataText(args.at(0)));
      return false;
    });
  }
  ~Spy() { subpub::DefaultSubchannel()->Unsub("spy", topic_); }
  Lines Seen() {
    // Answers are published from a worker thread, so the lines are copied out under the lock.
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::string topic_;
  std::mutex mu_;
  Lines seen_;
};

class RequestPlugsTest : public testing::HandleTest {
 protected:
  void SetUp() override {
    RegisterRequestPlugs();
    // SetUp runs for each test, but the static initializer registers the two creation functions
    // only once per process.
    static const bool once = [] {
      factory::RegisterCreateFunc("test.hubbridge", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<HubBridge>())), corekit::Error()};
      });
      factory::RegisterCreateFunc("test.echoimpl", [](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<EchoImpl>())), corekit::Error()};
      });
      return true;
    }();
    (void)once;
    HandleTest::SetUp();
    // The bridge comes before the caller, whose configuration subscribes to "rq/resp" through it.
    Load("bridge", "test.hubbridge");
    Load("impl", "test.echoimpl");
    LoadDef(R"({"id":"caller","type":"plg.request.impl.ex","conf":{"req-plg":{"id":"bridge","topic":"rq/req"},
               "resp-plg":{"id":"bridge","topic":"rq/resp"}}})");
  }
  void LoadDef(const std::string& def) {
    auto r = PlgCheckReloadFromJSONStr(def);
    // A failed ASSERT leaves only this helper; the test that called it carries on.
    ASSERT_FALSE(r.err) << r.err.Error();
  }
  void LoadServer(const std::string& impl) {
    LoadDef(R"({"id":"server","type":"plg.request.from.ex","conf":{"req-plg":{"id":"bridge","topic":"rq/req"},
               "resp-plg":{"id":"bridge","topic":"rq/resp"},"impl-plg":")" +
            impl + R"("}})");
  }
  std::any Ask(corekit::Args args) {
    // The temporary reference ends with this statement, so the registry's entry must keep the
    // caller loaded while DoRequest runs.
    auto* r = dynamic_cast<utils::IRequestIntf*>(FindPlug("caller").get());
    return r ? r->DoRequest(args) : std::any();
  }
  static std::string Text(const std::any& v) {
    // The prefix keeps an error value apart from an answer with the same text.
    if (const auto* e = std::any_cast<corekit::Error>(&v)) return "error:" + e->Error();
    return testing::DataText(v);
  }
};

TEST_F(RequestPlugsTest, RequestIsServedAcrossTheTransport) {
  LoadServer("impl");
  Spy spy("rq/req");
  wrapper::SuperValue req = J(R"({"q":1})");
  // The 5 is an upper limit in seconds; the call returns as soon as the answer arrives.
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(req, 5))), R"({"got":{"q":1}})");
  EXPECT_EQ(Calls().Take(), Lines{R"(impl:{"q":1})"}) << "the implementation sees no request id";
  const Lines seen = spy.Seen();
  ASSERT_EQ(seen.size(), 1u);
  // The rest of the id differs from request to request, so only the start of the text is compared.
  EXPECT_EQ(seen[0].rfind(R"({"q":1,"__request_uuid":"caller_)", 0), 0u) << seen[0];
  EXPECT_EQ(req.StringByName("__request_uuid", "").rfind("caller_", 0), 0u) << "the caller's value carries the id";

  // Failures of the implementation come back as objects, not errors.
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(J(R"({"fail":1})"), 5))), R"({"__resp_raw_err":"impl failed"})");
  // Configures the same server again, now with an implementation id that does not exist. The
  // request is still answered, with the error text of the missing plugin.
  LoadServer("nobody");
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(J(R"({"q":2})"), 5))), R"({"__resp_raw_err":"内置插件不存在"})");
}

TEST_F(RequestPlugsTest, RefusedAndUnansweredRequests) {
  Spy spy("rq/req");
  // No argument, a text and a number. The text is refused even though it is valid JSON, because
  // DoRequest takes only a value tree.
  for (const corekit::Args& args : {corekit::Args{}, corekit::MakeArgs("{\"q\":1}"), corekit::MakeArgs(42)}) {
    EXPECT_EQ(Text(Ask(args)), "error:非法的参数");
  }
  EXPECT_TRUE(spy.Seen().empty()) << "refused requests are not sent";

  // Nobody serves: the wait ends after its timeout.
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(J(R"({"q":1})"), 1))), "error:等待响应超时");
  ASSERT_EQ(spy.Seen().size(), 1u);
  // The request tree was a temporary, so its id is recovered from the text the spy noted.
  const std::string late = J(spy.Seen()[0].c_str()).StringByName("__request_uuid", "");

  // The late answer finds nobody waiting and does not reach the next
  // request; no warning is written for it.
  testing::LogCapture log;
  wrapper::SuperValue answer = J(R"({"stale":1})");
  answer.SetKeyString("__request_uuid", late);
  subpub::DefaultSubchannel()->Pub("rq/resp", 0, corekit::MakeArgs(answer));
  // The server is loaded only now, so the stale answer has reached the caller before the next
  // request is made.
  LoadServer("impl");
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(J(R"({"q":3})"), 5))), R"({"got":{"q":3}})");
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("非法数据"), std::string::npos) << line;
}

TEST_F(RequestPlugsTest, MalformedMessagesAreWarnedAndDropped) {
  LoadServer("impl");
  testing::LogCapture log;
  struct Case {
    const char* topic;
    std::any data;
    std::string warning;
  };
  const std::string toCaller = "caller:5:[非法数据]:接收到非法的数据:";
  const std::string toServer = "server:5:[非法数据]:接收到非法的数据:";
  // The byte case prints "[1" as its byte values 91 and 49. The array [1,2] is a proper tree but
  // has no members, so it fails for want of an id, just as the empty id does.
  const Case cases[] = {
      {"rq/resp", std::string("abc"), toCaller + "abc"},
      {"rq/resp", J(R"({"x":1})"), toCaller + J(R"({"x":1})").String()},
      {"rq/resp", J(R"({"__request_uuid":""})"), toCaller + J(R"({"__request_uuid":""})").String()},
      {"rq/req", corekit::Bytes(std::string("[1")), toServer + "[91 49]"},
      {"rq/req", J(R"([1,2])"), toServer + J("[1,2]").String()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    subpub::DefaultSubchannel()->Pub(c.topic, 0, {c.data});
    // Read right after Pub, so the check relies on the hub running its subscribers before Pub
    // returns.
    const Lines lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.warning);
  }
  auto caller = std::dynamic_pointer_cast<RequestImplExPlg>(FindPlug("caller"));
  // The three cases on "rq/resp" reach the caller; the two on "rq/req" went to the server's
  // history.
  EXPECT_EQ(caller->MsgList()->Count(), 3);

  // An answer that cannot be made into a value tree is not sent.
  Spy answers("rq/resp");
  // The implementation answers "not json", so the server writes a warning instead of sending, and
  // the caller learns of it only by its timeout.
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(J(R"({"text":1})"), 1))), "error:等待响应超时");
  EXPECT_TRUE(answers.Seen().empty());
  EXPECT_EQ(log.Lines().back(), "server:5:[非法数据]:接收到非法的数据:not json");
}

TEST_F(RequestPlugsTest, ClosedServerHearsNoMoreRequests) {
  LoadServer("impl");
  // The server is the only subscriber here; a spy on this topic would raise the count.
  EXPECT_EQ(subpub::DefaultSubchannel()->GetChannelSessionCount("rq/req"), 1);
  PlgLoadCloseConfEx("server", 0);
  EXPECT_EQ(subpub::DefaultSubchannel()->GetChannelSessionCount("rq/req"), 0);
  // Empties the call log, so the check below covers only the request sent after the close.
  Calls().Take();
  EXPECT_EQ(Text(Ask(corekit::MakeArgs(J(R"({"q":1})"), 1))), "error:等待响应超时");
  EXPECT_TRUE(Calls().Take().empty());

  PlgLoadCloseConfEx("caller", 0);
  EXPECT_EQ(subpub::DefaultSubchannel()->GetChannelSessionCount("rq/resp"), 0) << "the caller's answer topic goes too";
}

TEST_F(RequestPlugsTest, StatusPages) {
  auto caller = std::dynamic_pointer_cast<RequestImplExPlg>(FindPlug("caller"));
  struct Case {
    corekit::Args args;
    std::string want;
  };
  const std::string index =
      "page:<div><a href=\"status?type=99\">status</a></div>"
      "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>"
      "<div><a href=\"status?type=1&n=100&searchval=\">lst</a></div>";
  // "x" yields no value tree and is refused, while "type=1" is read as a query. Type 7 is unknown
  // and the text "0" reads as the number 0, so both end at the index page.
  const Case cases[] = {
      {{}, "error:非法的参数"},
      {corekit::MakeArgs("x"), "error:非法的参数"},
      {corekit::MakeArgs("type=1"), "[]"},
      {corekit::MakeArgs("type=7"), index},
      {corekit::MakeArgs(J(R"({"type":"0"})")), index},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Text(caller->OnRequestStatus(c.args)), c.want);
  }
  auto st = std::any_cast<wrapper::SuperValue>(caller->OnRequestStatus(corekit::MakeArgs("type=99")));
  EXPECT_EQ(st.Length(), 1);
  // A stamp such as "2024-11-03 10:44:05" has 19 characters.
  EXPECT_EQ(st.StringByName("now", "").size(), 19u);
  // Compares pointers: the page hands out the live history itself, not a copy.
  EXPECT_EQ(std::any_cast<std::shared_ptr<utils::SyncCycleList>>(caller->OnRequestStatus(corekit::MakeArgs("type=98"))),
            caller->MsgList());
  EXPECT_FALSE(dynamic_cast<IStatusRequest*>(caller.get())) << "not offered to the control plugin";
}

}  // namespace
}  // namespace plgbase
