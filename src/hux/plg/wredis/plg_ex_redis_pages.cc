// Status pages and the action listing of "wredis.ex".
#include <hiredis/hiredis.h>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/time_text.h"
#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "hux/goutils/utils/time_helpers.h"
#include "hux/plg/plgnet/plug_status_reply.h"
#include "hux/plg/wredis/plg_ex_redis.h"

namespace wredis {

// Answers the plugin's HTTP requests. OnHttpStatus picks a page by the number in the query's
// "type", and type 99 sends the object built here, in the same way as OnHttpDo sends its action
// listing. The handlers write through rec and return an empty result, so the body never travels in
// the return value. State guarded by mu is read under the lock, while the counters are atomics
// read without it, so one page can mix values of slightly different moments.
wrapper::SuperValue PlgExRedis::statusObject() const {
  auto v = wrapper::NewSVObject();
  v.SetKeyString("redis-ver", corekit::Sprintf("hiredis %d.%d.%d", int64_t{HIREDIS_MAJOR}, int64_t{HIREDIS_MINOR},
                                               int64_t{HIREDIS_PATCH}));
  std::string warning, warnRedis, addr;
  bool hasClient = false;
  int64_t subN = 0;
  {
    std::lock_guard lock(mu);
    warning = last_warning;
    warnRedis = last_warn_redis;
    hasClient = redisclt != nullptr;
    addr = settings.addr;
    subN = static_cast<int64_t>(redis_sub_kv.size());
  }
  if (hasClient) v.SetKeyString("redis-addr", addr);
  v.SetKeyInt("recv-pub-flag", recvpub_flag.load());
  v.SetKeyString("last-recv", recv.LastRecvBusy());
  v.SetKeyString("send-info", monitor_send->Info());
  v.SetKeyString("recv-info", recv.monitor_recv->Info());
  v.SetKeyString("push-info", monitor_push->Info());
  v.SetKeyInt("send-err-n", send_err_n.load());
  v.SetKeyInt("send-n", send_n.load());
  v.SetKeyString("last-warning", warning);
  v.SetKeyString("last-warn-redis", warnRedis);
  v.SetKeyString("last-warn-disp", recv.LastWarnDisp());
  v.SetKeyInt("sub-n", subN);
  v.SetKeyString("topic-n", corekit::Sprintf("recv %d, sendtopic-n %d(in one minutes)", subN,
                                             GetPushTopicCount(60 * corekit::Second)));
  v.SetKeyBool("use-push-cache", UseCache.load());
  if (UseCache.load()) v.SetKeyString("cache-wks", cachewks->StatusSimpleString());
  return v;
}

plgnet::HttpResult PlgExRedis::OnHttpStatus(plgnet::PlgHttpRec& rec) {
  // A missing type reads as 0, which no branch handles, so a bare "status" request gets the index
  // page.
  const int64_t type = rec.QryAsInt("type", 0);
  if (type == 1) {
    const std::string search = rec.QryAsString("searchval", "");
    std::string out;
    int64_t n = 0;
    {
      std::lock_guard lock(mu);
      for (const auto& [ch, t] : redis_sub_kv) {
        // Counted before the filter, so the number is the entry's place in the whole map: with "a"
        // and "b" in that order, a search for "b" prints "2: [b]...".
        n++;
        if (search.empty() || ch.find(search) != std::string::npos) {
          out += corekit::Sprintf("%d: [%s][start:%s]\r\n", n, ch, utils::DateTimeString3(t));
        }
      }
    }
    rec.ResponseBuf(out);
  } else if (type == 2) {
    rec.ResponseBuf(data_ex->StatusString());
  } else if (type == 3) {
    // The list is written straight to RespW, so the reply has to be claimed first; if the claim is
    // refused, nothing is written here.
    if (rec.ClaimReply()) {
      PrjHttpUtils::ResponseCycleList(*rec.RespW, *warnlst, rec.QryAsString("searchval", ""), rec.QryAsInt("n", 0));
    }
  } else if (type == 4) {
    // The lambda hands nothing back, so "ok" says nothing about how the reconnect went.
    postOwn([](PlgExRedis& p) { p.reconnect(); });
    rec.ResponseBuf("ok");
  } else if (type == 5) {
    rec.ResponseBuf("");
  } else if (type == 6) {
    // Held to the end of the branch, so the channel list and the redisclt_sub test belong to the
    // same moment. Channels "a" and "b" give "PubSub(a, b)".
    std::lock_guard lock(mu);
    std::string list;
    for (const auto& ch : subChannels) list += (list.empty() ? "" : ", ") + ch;
    rec.ResponseBuf(redisclt_sub ? corekit::Sprintf("PubSub(%s)", list) : std::string("none"));
  } else if (type == 7) {
    // The topic text follows the 39 "=" with no line break between; with nothing published the
    // page ends in that rule.
    rec.ResponseBuf(corekit::Sprintf("now:%s\r\npublst in one minutes\r\n%s%s", corekit::NowString(),
                                     std::string(39, '='), GetPushTopic(60 * corekit::Second)));
  } else if (type == 97) {
    // Three Unix times in seconds, in the order last publish, last receive, now. Before the first
    // message the middle one is -62135596800, the zero time, and not 0.
    const int64_t recvT = recv.LastRecvT().Unix();
    if (rec.QryAsInt("json", 0) == 1) {
      rec.ResponseJSONValues("last_request_t", last_pub_t.load(), "last_response_t", recvT, "now", corekit::NowUnix());
    } else {
      rec.ResponseBuf(corekit::Sprintf("%d,%d,%d", last_pub_t.load(), recvT, corekit::NowUnix()));
    }
  } else if (type == 99) {
    plgnet::ReplyStatusObject(rec, statusObject(), false);
  } else {
    // The links are relative to the current path. Type 97 is answered above but not listed here.
    plgnet::ReplyIndexPage(rec, {{"status?type=99", "status"},
                                 {"status?type=1&searchval=", "subscribe-list"},
                                 {"status?type=2", "data_ex-status"},
                                 {"status?type=3&searchval=", "warn-list"},
                                 {"status?type=4", "reconnect->resub"},
                                 {"status?type=5", "speedstatus"},
                                 {"status?type=6", "sublst"},
                                 {"status?type=7", "publst"}});
  }
  return {};
}

plgnet::HttpResult PlgExRedis::OnHttpDo(plgnet::PlgHttpRec& rec) {
  if (rec.QryAsInt("action", 0) == 1) return {};
  auto v = wrapper::NewSVObject();
  v.SetKeyString("action-1", "请求断线");
  plgnet::ReplyStatusObject(rec, v, false);
  return {};
}

}  // namespace wredis
