// The receive handlers of an upstream request, by the setting
// "recvHandler": "vekvrs" rebuilds the VRS service's stream for the rover
// (vekvrs_handler.cc); "rtcm" forwards complete RTCM frames one by one except
// the message numbers of "msgbl" and counts them; "vekmsg" forwards
// everything and keeps the payload of the last message 11; anything else
// forwards the bytes as they come. Deliveries of one request come one at
// a time on its subscriber's delivery thread; values and Close may come
// from other threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corekit/bytes.h"
#include "corekit/strmap.h"
#include "pkg/corsplusgw/templates.h"

namespace corsplusgw {

class NtripSession;

class RecvHandler {
 public:
  virtual ~RecvHandler() = default;
  // False once the handler has no session. The payload is the upstream's
  // own buffer, which a handler that forwards it unchanged queues as it
  // is: every rover of the upstream then shares it.
  virtual bool OnRecv(const corekit::Bytes& payload, const std::string& source) = 0;
  virtual void Close() {}
};

std::shared_ptr<RecvHandler> newVekVrsDataHandler(const std::shared_ptr<NtripSession>& sess,
                                                  const corekit::StrMap& settings);

std::shared_ptr<RecvHandler> createRecvHandler(const std::string& type, const std::shared_ptr<NtripSession>& sess,
                                               const corekit::StrMap& settings);

}  // namespace corsplusgw
