// The reply side of HttpRec: the claim, the hooks and the JSON forms.
#include "corekit/bytes.h"
#include "hux/MyProj/PrjHttpUtils/http_rec.h"

namespace PrjHttpUtils {

// Moves RespFlag from 0 to 1 for exactly one caller. Nothing here sets it back, so a reply that is
// vetoed or has no writer still uses up the record.
bool HttpRec::claim() {
  int32_t expected = 0;
  return RespFlag.compare_exchange_strong(expected, 1);
}

// The order is veto, before-reply listeners, write, AfterResponse, OnResponseFunc, then the added
// listeners as they were added. Without a writer a tree stops at once, while raw bytes still reach
// the veto and the before-reply listeners.
void HttpRec::writeWithHooks(const wrapper::SuperValue* tree, std::string_view raw,
                             const std::function<std::any()>& payload) {
  if (tree) {
    if (RespW == nullptr) return;
    // Set before the veto: a vetoed JSON reply still carries the type.
    RespW->Header().Set("Content-Type", "application/json");
  }
  if (OnBeforeResponseFunc && !OnBeforeResponseFunc(*this)) return;
  if (BeforeRespLs && !BeforeRespLs->Empty()) BeforeRespLs->DoDispatch(this, {payload()});
  if (RespW == nullptr) return;
  // Declared outside the branch because raw views it until the last listener has run.
  std::string json;
  if (tree) {
    // Serialised only now, so what a before-reply listener changes in Resp through the sender is
    // still written.
    json = jsonText(*tree);
    raw = json;
  }
  RespW->Write(raw);
  if (AfterResponse) AfterResponse();
  if (OnResponseFunc) OnResponseFunc(RespW->Header(), raw);
  for (const auto& fn : afterResponseFunc) fn(RespW->Header(), raw);
}

// The type named where the reply is written; a handler's own stays where
// the form allows it.
void HttpRec::nameType(std::string_view type, bool handlerMayName) {
  if (RespW == nullptr || (handlerMayName && RespW->Header().Has("Content-Type"))) return;
  RespW->Header().Set("Content-Type", std::string(type));
}

void HttpRec::replyAs(std::string_view bytes, std::string_view type, bool handlerMayName) {
  // Claiming first keeps a losing caller from changing the winner's headers.
  if (!claim()) return;
  nameType(type, handlerMayName);
  writeWithHooks(nullptr, bytes, [&] { return std::any(corekit::Bytes(std::string(bytes))); });
}

void HttpRec::ResponseBuf(std::string_view bytes) { replyAs(bytes, httpserver::kTextType, true); }

void HttpRec::ResponseJSONBuf(std::string_view json) { replyAs(json, "application/json", false); }

void HttpRec::ResponsePage(std::string_view html) { replyAs(html, "text/html; charset=utf-8", false); }

void HttpRec::WriteText(std::string_view text) {
  // Only reads the flag, so pieces can repeat and a once-only reply may follow: "a", "b", then a
  // JSON reply give ab{...}.
  if (RespFlag.load() != 0) return;
  nameType(httpserver::kTextType, true);
  writeWithHooks(nullptr, text, [&] { return std::any(std::string(text)); });
}

void HttpRec::ResponseAsJSON() {
  if (!claim()) return;
  writeWithHooks(&Resp, {}, [&] { return std::any(Resp); });
}

void HttpRec::ResponseAJSON(const wrapper::SuperValue& v) {
  writeWithHooks(&v, {}, [&] { return std::any(v); });
}

void HttpRec::ResponseJSONValues(const corekit::Args& values) {
  // The claim comes before the writer test, so the record is used up even when there is no writer.
  if (!claim() || RespW == nullptr) return;
  if (values.size() == 1) {
    // Single values go out bare, without the hooks.
    const std::any& v = values.front();
    std::string bytes;
    // The pointer form of any_cast gives null on another type instead of throwing, so the chain
    // tries the types in turn.
    if (const auto* sv = std::any_cast<wrapper::SuperValue>(&v)) {
      bytes = jsonText(*sv);
    } else if (const auto* s = std::any_cast<std::string>(&v)) {
      bytes = *s;
    } else if (const auto* b = std::any_cast<corekit::Bytes>(&v)) {
      bytes = std::string(b->view());
    } else {
      // The claim stands although nothing is written: after a lone integer, later once-only
      // replies do nothing.
      return;
    }
    RespW->Header().Set("Content-Type", "application/json");
    RespW->Write(bytes);
    return;
  }
  // Pairs join whatever handlers already put into Resp, and the whole object goes out.
  Resp.SetKeyValues(values);
  writeWithHooks(&Resp, {}, [&] { return std::any(Resp); });
}

void HttpRec::ResponseCodeAndMsg(int64_t code, std::string_view msg) {
  // Returning here leaves the record unclaimed, unlike a direct ResponseJSONValues without a
  // writer.
  if (RespW == nullptr) return;
  ResponseJSONValues("code", code, "msg", std::string(msg));
}

}  // namespace PrjHttpUtils
