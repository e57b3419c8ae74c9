// The three TCP sessions, made through the factory with (session id,
// settings, hub):
//   "pub.tcpserver": writes Pub's bytes to every connection of a server
//     node; passes on the node's events except reads (33).
//   "sub.tcpclient": delivers (3, bytes) for what a client node reads and
//     passes on its events.
//   "sub.tcpserver": delivers the server node's events except writes (32).
// Settings: "connstr" (address, scheme as network), "network",
// "maxonline", "proxydial", "sendstrconnected", "pubque".
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "vekbase/plugins/tcpsubpub/tcp_session.h"

namespace tcpsubpub {

class PubTcpServerSession : public TcpSession, public subpub::IPub {
 public:
  PubTcpServerSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify)
      : TcpSession(std::move(sessionid), std::move(conf), std::move(notify), 5) {}
  void Start() override;
  // The number of connections that took the bytes; topic and max unused.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override;
};

class SubTcpClientSession : public TcpSession {
 public:
  SubTcpClientSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify)
      : TcpSession(std::move(sessionid), std::move(conf), std::move(notify), 9) {}
  void Start() override;
};

class SubTcpServerSession : public TcpSession {
 public:
  SubTcpServerSession(std::string sessionid, corekit::StrMap conf, std::shared_ptr<subpub::ISubPub> notify)
      : TcpSession(std::move(sessionid), std::move(conf), std::move(notify), 9) {}
  void Start() override;
};

// Creation functions of the factory: the session as a corekit::ObjectPtr,
// nothing bound or started.
std::pair<std::any, corekit::Error> CreatePubTcpServerSession(const corekit::Args& args);
std::pair<std::any, corekit::Error> CreateSupTcpClientSession(const corekit::Args& args);
std::pair<std::any, corekit::Error> CreateSupTcpServerSession(const corekit::Args& args);

}  // namespace tcpsubpub
