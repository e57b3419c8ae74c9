// The reply side of one request: head building, framing and the
// hand-over of bytes from the handler's thread to the connection.
#include <cstdio>
#include <ctime>

#include "corekit/clip_text.h"
#include "corekit/text_convert.h"
#include "corekit/format.h"
#include "platform/httpserver/heap_trim.h"
#include "platform/httpserver/http_date.h"
#include "platform/httpserver/server_internal.h"
#include "platform/httpserver/status_text.h"
#include "platform/netio/io_pool.h"

namespace httpserver::internal {
namespace {

// Replies buffer this much before the head goes out, so most leave in one
// write with a Content-Length.
constexpr size_t kFlushSize = 64 << 10;

const corekit::Error& ErrBodyNotAllowed() {
  static const corekit::Error& err =
      corekit::NewProcessError("http: request method or response status code does not allow body");
  return err;
}

const corekit::Error& ErrHijacked() {
  static const corekit::Error& err = corekit::NewProcessError("http: connection has been hijacked");
  return err;
}

const corekit::Error& ErrContentLength() {
  static const corekit::Error& err = corekit::NewProcessError("http: wrote more than the declared Content-Length");
  return err;
}

// The Date header text, made once per second per thread.
const std::string& DateNow() {
  thread_local std::string text;
  thread_local std::time_t at = 0;
  std::time_t now = std::time(nullptr);
  if (now != at) {
    at = now;
    text = FormatHTTPDate(corekit::Time::FromUnix(now));
  }
  return text;
}

// Header values never break the head: CR and LF become blanks.
void AppendField(std::string& out, const std::string& key, const std::string& value) {
  out += key;
  out += ": ";
  for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  out += "\r\n";
}

bool ValidKey(const std::string& key) {
  if (key.empty()) return false;
  for (unsigned char c : key) {
    if (c <= ' ' || c == ':' || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

Exchange::Exchange(std::shared_ptr<Conn> conn, std::shared_ptr<const ConnConfig> cfg, Request req, size_t bodyBytes,
                   std::shared_ptr<BodyPipe> pipe, bool keepAlive, bool onIoThread)
    : conn_(std::move(conn)),
      cfg_(std::move(cfg)),
      req_(std::move(req)),
      body_bytes_(bodyBytes),
      pipe_(std::move(pipe)),
      keep_alive_(keepAlive),
      on_io_thread_(onIoThread),
      is_head_(req_.Method == "HEAD") {
  // A streamed body is still arriving: the reply's time starts with its
  // first bytes instead.
  if (!pipe_) startDeadline();
}

void Exchange::startDeadline() {
  if (deadline_set_) return;
  deadline_set_ = true;
  deadline_ = cfg_->opts.WriteTimeout > 0 ? Clock::now() + std::chrono::nanoseconds(cfg_->opts.WriteTimeout)
                                          : Clock::time_point::max();
}

// The handler and the reply are done with the request's body and the
// reply's bytes.
Exchange::~Exchange() { NoteFreed(body_bytes_ + static_cast<size_t>(written_)); }

void Exchange::Run() {
  bool failed = false;
  try {
    cfg_->handler->ServeHTTP(*this, req_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http: panic serving %s: %s\n", conn_->RemoteAddr().c_str(),
                 corekit::ClipText(e.what()).c_str());
    failed = true;
  } catch (...) {
    std::fprintf(stderr, "http: panic serving %s: unknown failure\n", conn_->RemoteAddr().c_str());
    failed = true;
  }
  if (pipe_) pipe_->Abandon();
  finish(failed);
}

void Exchange::WriteHeader(int statusCode) {
  if (hijack_ || status_ != 0 || statusCode < 200 || statusCode > 999) return;
  status_ = statusCode;
  // Most handlers never look at their header again: it is copied back
  // only for one that does.
  sent_ = std::move(header_);
  header_moved_ = true;
}

HeaderMap& Exchange::Header() {
  if (header_moved_) {
    header_moved_ = false;
    header_ = sent_;
  }
  return header_;
}

std::pair<int64_t, corekit::Error> Exchange::Write(std::string_view data) {
  if (hijack_) return {0, ErrHijacked()};
  if (status_ == 0) WriteHeader(200);
  if (write_err_) return {0, write_err_};
  if (!BodyAllowedForStatus(status_)) return {0, ErrBodyNotAllowed()};
  if (data.empty()) return {0, corekit::Error()};
  if (declared_ < 0 && sent_.Has("Content-Length")) {
    declared_ = corekit::StrToIntDef(sent_.Get("Content-Length"), -1);
  }
  if (declared_ >= 0 && written_ + static_cast<int64_t>(data.size()) > declared_) return {0, ErrContentLength()};
  written_ += static_cast<int64_t>(data.size());
  if (is_head_) {
    // No body goes out; a first byte still tells the head there is one.
    if (pending_.empty()) pending_.append(data.substr(0, 1));
    return {static_cast<int64_t>(data.size()), corekit::Error()};
  }
  pending_.append(data);
  corekit::Error err;
  if (pending_.size() >= kFlushSize && !on_io_thread_) err = flush();
  return {err ? 0 : static_cast<int64_t>(data.size()), err};
}

bool Exchange::Hijack(HijackFunc fn) {
  if (head_sent_ || hijack_ || !fn) return false;
  hijack_ = std::move(fn);
  pending_.clear();
  return true;
}

std::string Exchange::head(bool done) {
  if (status_ == 0) WriteHeader(200);
  HeaderMap& h = sent_;
  const bool bodyAllowed = BodyAllowedForStatus(status_);
  SetReplyDefaults(h, bodyAllowed && !pending_.empty());
  if (h.Has("Content-Length")) {
    declared_ = corekit::StrToIntDef(h.Get("Content-Length"), -1);
  } else if (done && bodyAllowed && (!is_head_ || written_ > 0)) {
    h.Set("Content-Length", std::to_string(written_));
  } else if (!done && bodyAllowed && !is_head_) {
    if (req_.ProtoMinor >= 1) {
      chunked_ = true;
      h.Set("Transfer-Encoding", "chunked");
    } else {
      keep_alive_ = false;  // the end of the body is the end of the connection
    }
  }
  if (h.Get("Connection") == "close") keep_alive_ = false;
  // A body left unread ends the connection.
  if (pipe_ && !pipe_->Complete()) keep_alive_ = false;
  if (!keep_alive_) {
    h.Set("Connection", "close");
  } else if (req_.ProtoMinor == 0) {
    h.Set("Connection", "keep-alive");
  }
  if (!h.Has("Date")) h.Set("Date", DateNow());

  std::string text = StatusText(status_);
  std::string out = "HTTP/1.1 " + std::to_string(status_) + " " +
                    (text.empty() ? "status code " + std::to_string(status_) : text) + "\r\n";
  for (const auto& [key, values] : h) {
    if (!ValidKey(key)) continue;
    for (const auto& v : values) AppendField(out, key, v);
  }
  out += "\r\n";
  head_sent_ = true;
  return out;
}

std::string Exchange::frame(std::string_view data) const {
  if (!chunked_ || data.empty()) return std::string(data);
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out(size);
  out.append(data);
  out += "\r\n";
  return out;
}

corekit::Error Exchange::flush() {
  std::string bytes = head_sent_ ? std::string() : head(false);
  bytes += frame(pending_);
  pending_.clear();
  return sendAndWait(std::move(bytes));
}

corekit::Error Exchange::sendAndWait(std::string bytes) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    writing_ = true;
  }
  auto self = shared_from_this();
  startDeadline();
  conn_->PostWrite(std::make_shared<std::string>(std::move(bytes)), deadline_, [self](bool ok) {
    std::lock_guard<std::mutex> lk(self->mu_);
    self->writing_ = false;
    self->write_ok_ = ok;
    self->cv_.notify_all();
  });
  std::unique_lock<std::mutex> lk(mu_);
  // The write always completes (the deadline or Abort ends it) unless the
  // I/O context itself has stopped.
  while (writing_) {
    if (!cv_.wait_for(lk, std::chrono::seconds(1), [this] { return !writing_; }) && netio::Context().stopped()) {
      write_ok_ = false;
      break;
    }
  }
  if (!write_ok_) write_err_ = corekit::Errorf("http: writing the reply to %s failed", conn_->RemoteAddr());
  return write_err_;
}

void Exchange::finish(bool failed) {
  if (hijack_ && !failed) {
    conn_->HandOver(std::move(hijack_));
    return;
  }
  if (failed) {
    conn_->Abort();
    return;
  }
  std::string out;
  if (!head_sent_) {
    out = head(true);
    if (!is_head_) out += pending_;
  } else if (!write_err_) {
    out = frame(pending_);
    if (chunked_) out += "0\r\n\r\n";
  }
  pending_.clear();
  // A body shorter than its declared length leaves the peer waiting for
  // the rest: only closing tells it the reply is over.
  if (declared_ >= 0 && written_ != declared_ && !is_head_ && BodyAllowedForStatus(status_)) keep_alive_ = false;
  if (write_err_) {
    conn_->Abort();
    return;
  }
  // The peer usually waits for just this: it goes out from here, and the
  // I/O thread only takes up reading again.
  if (!pipe_ && !out.empty()) out.erase(0, conn_->WriteNow(out));
  startDeadline();
  conn_->FinishReply(std::move(out), deadline_, keep_alive_, on_io_thread_);
}

}  // namespace httpserver::internal
