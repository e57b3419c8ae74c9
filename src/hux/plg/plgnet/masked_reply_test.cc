#include "hux/plg/plgnet/masked_reply.h"

#include <gtest/gtest.h>

#include "platform/httpserver/response_recorder.h"

namespace plgnet {
namespace {

TEST(MaskedReply, EveryBodyLeavesMaskedAsBytes) {
  struct Row {
    const char* name;
    std::string body;
    std::string want;
  } const rows[] = {
      {"text", R"({"url":"ws://u:Pw1@h/x","pass":"Pw2"})", R"({"url":"ws://u:********@h/x","pass":"********"})"},
      {"binary", std::string("\xD3\x00\x13pass=Pw3 ", 13), std::string("\xD3\x00\x13pass=******** ", 18)},
      {"not utf-8 beside a secret", "\xFF\xFEok {\"pass\":\"Pw4\"}", "\xFF\xFEok {\"pass\":\"********\"}"},
      {"plain", "nothing to hide", "nothing to hide"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    httpserver::ResponseRecorder w;
    auto h = MaskedReplies(httpserver::HandlerOf([&](httpserver::ResponseWriter& out, httpserver::Request&) {
      out.Header().Set("Content-Length", std::to_string(row.body.size()));
      out.WriteHeader(201);
      // In pieces: a secret split over two writes is masked whole.
      out.Write(std::string_view(row.body).substr(0, 12));
      out.Write(std::string_view(row.body).substr(12));
    }));
    auto r = httpserver::NewRequest("GET", "/plug/x/status");
    h->ServeHTTP(w, r);
    EXPECT_EQ(w.Code, 201);
    EXPECT_EQ(w.Body, row.want);
    EXPECT_EQ(w.Sent().Get("Content-Length"), row.body == row.want ? std::to_string(row.body.size()) : "");
  }
}

}  // namespace
}  // namespace plgnet
