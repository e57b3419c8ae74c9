#include "vekbase/plugins/tcpsubpub/tcp_client_node.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/io_errors.h"

namespace tcpsubpub {

TcpClientNode::TcpClientNode(std::string addr, std::string proxydialAddr, std::string sendStrConnected)
    : addr(std::move(addr)),
      proxydialAddr(std::move(proxydialAddr)),
      sendStrConnected(std::move(sendStrConnected)),
      ex(subpub::NewSubchannel()) {}

TcpClientNode::~TcpClientNode() { Close(); }

void TcpClientNode::checkStart() {
  std::lock_guard g(lk);
  if (startedflag.load() == 1) return;
  auto cli = vnet::NewTcpCliConn();
  cli->ConfigRemoteAddr(addr);
  if (!proxydialAddr.empty()) cli->ConfigProxyDialAddr(proxydialAddr);
  cli->OnConnectFail = [this](vnet::TcpCliConn&, const corekit::Error& err) {
    ex->Pub("evt", 0, corekit::MakeArgs(int64_t{10}, err));
  };
  cli->OnConneceted = [this](vnet::TcpCliConn& c) {
    if (!sendStrConnected.empty()) c.Write(sendStrConnected);
    ex->Pub("evt", 0, corekit::MakeArgs(int64_t{2}, addr, sendStrConnected));
  };
  closedflag.store(0);
  tcpcli = std::move(cli);
  startedflag.store(1);
  reader_ = std::thread([this] { corekit::DeferCatchPanic([this] { readLoop(); }); });
}

corekit::Error TcpClientNode::checkClose() {
  std::lock_guard g(lk);
  if (startedflag.load() == 0 || !tcpcli) return corekit::ErrClosedPipe;
  closedflag.store(1);
  pauseCv_.notify_all();
  return tcpcli->Close();
}

corekit::Error TcpClientNode::Close() {
  corekit::Error err = checkClose();
  std::thread reader;
  {
    std::lock_guard g(lk);
    reader.swap(reader_);
  }
  if (reader.joinable()) {
    if (reader.get_id() == std::this_thread::get_id()) {
      reader.detach();  // closed from a callback of its own loop
    } else {
      reader.join();
    }
  }
  return err;
}

void TcpClientNode::pause() {
  std::unique_lock g(pauseMu_);
  pauseCv_.wait_for(g, std::chrono::nanoseconds(RedialPause.load()), [this] { return closedflag.load() != 0; });
}

void TcpClientNode::readLoop() {
  while (closedflag.load() == 0) {
    if (tcpcli->CheckConnect() < 0) {
      disflag.store(0);
      pause();
      continue;
    }
    // A close that came while dialing found no connection to end.
    if (closedflag.load() != 0) {
      tcpcli->Close();
      break;
    }
    std::string buf(4096, '\0');
    auto [n, err] = tcpcli->Read(buf);
    if (!err) {
      buf.resize(static_cast<size_t>(n));
      ex->Pub("buf", 0, corekit::MakeArgs(corekit::Bytes(std::move(buf))));
      continue;
    }
    int32_t expected = 0;
    if (disflag.compare_exchange_strong(expected, 1)) ex->Pub("evt", 0, corekit::MakeArgs(int64_t{5}, err.Error()));
    tcpcli->Close();
    pause();
  }
}

}  // namespace tcpsubpub
