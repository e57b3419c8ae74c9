// The upstream requests of a rover session, one per data source, by the
// setting "requestType": "vrs" and raw requests bind a subscriber from
// their "sub." settings (and a publisher from "pub."), "mq" requests bind
// one from all their settings. At every usable GGA of the rover a request
// renders its request text and sends it upstream; what comes back goes to
// its receive handler. MultiRequestHandler is the session's list of them
// by source name.
//
// DoGGARequest runs on the session's event lane under its write lock;
// deliveries on the stream object's thread; Close on the engine's lane
// after the close event, outside the session's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corekit/args.h"
#include "corekit/bypass/bypass.h"
#include "corekit/strmap.h"
#include "hux/goutils/gis/nmea.h"
#include "pkg/corsplusgw/recv_handlers.h"
#include "pkg/corsplusgw/templates.h"
#include "vek-plugs/sp/sputils/sp_base_pub.h"
#include "vek-plugs/sp/sputils/sp_base_sub.h"

namespace corsplusgw {

class NtripSession;

class GGAHandler {
 public:
  virtual ~GGAHandler() = default;
  virtual void DoGGARequest(const std::string& sentence, const gis::NMEA& rec) = 0;
};

class Request : public GGAHandler, public KeyValueGetter, public std::enable_shared_from_this<Request> {
 public:
  enum class Kind { kVrs, kRaw, kMq };
  Request(Kind kind, const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings, bypass::ByPassItemPtr node);
  ~Request() override;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  void DoGGARequest(const std::string& sentence, const gis::NMEA& rec) override;
  std::optional<std::string> GetKeyValue(const std::string& name, const EscapeFunc& esc) override;
  // Gives the candidate back; later deliveries are refused.
  void Close();

  // The request text and its action code, as made from the settings.
  const std::string& Template() const { return requestDataTempl; }
  int64_t ExecAction() const { return execAction; }

 private:
  // Binds the subscriber (and, for "vrs" and raw, the publisher).
  void bindSub(NtripSession& s);
  void postData(const std::string& text);
  std::string render(NtripSession& s, const std::string& flag);
  bool onSubAdapter(const corekit::Args& args);

  const Kind kind;
  std::weak_ptr<NtripSession> sess;
  bypass::ByPassItemPtr node;  // given back once by Close
  std::shared_ptr<RecvHandler> recvHandler;
  corekit::StrMap attrMap;
  std::string requestDataTempl;
  int64_t execAction = 0;
  // Written by DoGGARequest, read by the values of other threads.
  mutable std::mutex mu;
  std::array<double, 3> blh0{};
  std::string ggaText;
  std::shared_ptr<sputils::SpBaseSub> sub;
  std::shared_ptr<sputils::SpBasePub> pub;
  std::atomic<bool> closed{false};
};

std::shared_ptr<Request> NewVrsRequest(const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings,
                                       bypass::ByPassItemPtr node);
std::shared_ptr<Request> NewRawRequest(const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings,
                                       bypass::ByPassItemPtr node);
std::shared_ptr<Request> NewMqRequest(const std::shared_ptr<NtripSession>& sess, corekit::StrMap settings,
                                      bypass::ByPassItemPtr node);

class MultiRequestHandler {
 public:
  // False when a request is listed under the name already.
  bool AddRequest(const std::string& name, std::shared_ptr<Request> req);
  void DoGGARequest(const std::string& sentence, const gis::NMEA& rec);
  // "source.name" asks the request of that source only; other names every
  // request until one knows it.
  std::optional<std::string> GetKeyValue(const std::string& name, const EscapeFunc& esc);
  void Close();

 private:
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Request>> reqLst;  // guarded by mu
};

}  // namespace corsplusgw
