#include "hux/goutils/utils/log_format.h"

#include <cstdint>
#include <ctime>

#include "hux/goutils/utils/secret_text.h"
#include "hux/goutils/utils/text_escape.h"

namespace utils {
namespace {

// Calendar fields and zone name of one second, remembered per thread: a
// writer formats many records of the same second, and each reading of the
// local zone costs a localtime_r. The zone rules in force (tzset) are part
// of the key, so a changed TZ is not served from the cache.
struct SecondFields {
  int64_t unix = 0;
  corekit::Zone zone;
  long tzOffset = 0;
  bool valid = false;
  corekit::CivilFields f;
  std::string abbr;
};

const SecondFields& FieldsOf(const corekit::Time& t) {
  thread_local SecondFields cache;
  if (!cache.valid || cache.unix != t.Unix() || !(cache.zone == t.Location()) || cache.tzOffset != ::timezone) {
    cache.f = t.Fields();
    cache.abbr = t.ZoneName();
    cache.unix = t.Unix();
    cache.zone = t.Location();
    cache.tzOffset = ::timezone;
    cache.valid = true;
  }
  return cache;
}

void Append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + (v / 10) % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void Append4(std::string& out, int v) {
  Append2(out, (v / 100) % 100);
  Append2(out, v % 100);
}

void AppendDate(std::string& out, const corekit::CivilFields& f, bool longYear, bool separated) {
  if (longYear) {
    Append4(out, f.year);
  } else {
    Append2(out, f.year % 100);
  }
  if (separated) out.push_back('-');
  Append2(out, f.month);
  if (separated) out.push_back('-');
  Append2(out, f.day);
}

void AppendTime(std::string& out, const SecondFields& s, bool longTime) {
  Append2(out, s.f.hour);
  out.push_back(':');
  Append2(out, s.f.minute);
  if (!longTime) return;
  out.push_back(':');
  Append2(out, s.f.second);
  out.push_back(' ');
  out.append(s.abbr);
}

std::string_view AfterLastSlash(std::string_view s) {
  size_t slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

// Appends the value of one code letter; an unknown letter adds nothing.
void AppendCode(std::string& out, char code, const LogRecord& rec) {
  switch (code) {
    case 'D':
    case 'd':
    case 'E':
    case 'e':
      AppendDate(out, FieldsOf(rec.Created).f, code == 'D' || code == 'E', code == 'D' || code == 'd');
      break;
    case 'T':
    case 't':
      AppendTime(out, FieldsOf(rec.Created), code == 'T');
      break;
    case 'L':
      out.append(LogLevelName(rec.Level));
      break;
    case 'M':
      out.append(LogMessageText(rec.Msg));
      break;
    case 'P':
      out.append(QuoteControls(rec.Typestr));
      break;
    case 'S':
      out.append(QuoteControls(rec.Source));
      break;
    case 's':
      out.append(QuoteControls(AfterLastSlash(rec.Source)));
      break;
    default:
      break;
  }
}

std::string DateText(const corekit::Time& t, bool longYear, bool separated) {
  std::string out;
  AppendDate(out, FieldsOf(t).f, longYear, separated);
  return out;
}

std::string TimeText(const corekit::Time& t, bool longTime) {
  std::string out;
  AppendTime(out, FieldsOf(t), longTime);
  return out;
}

}  // namespace

std::string LogMessageText(std::string_view msg) {
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.remove_suffix(1);
  return QuoteControls(MaskSecretText(msg));
}

std::string FormatLogRecord(std::string_view format, const LogRecord* rec) {
  std::string out;
  if (format.empty() || rec == nullptr) return out;
  out.reserve(format.size() + rec->Msg.size() + rec->Source.size() + 32);
  size_t pct = format.find('%');
  out.append(format.substr(0, pct));
  while (pct != std::string_view::npos) {
    size_t next = format.find('%', pct + 1);
    std::string_view piece = format.substr(pct + 1, next == std::string_view::npos ? next : next - pct - 1);
    if (!piece.empty()) {
      AppendCode(out, piece[0], *rec);
      out.append(piece.substr(1));
    }
    pct = next;
  }
  return out;
}

std::string FmtLongDate(const corekit::Time& t) { return DateText(t, true, true); }
std::string FmtShortDate(const corekit::Time& t) { return DateText(t, false, true); }
std::string FmtELongDate(const corekit::Time& t) { return DateText(t, true, false); }
std::string FmtEShortDate(const corekit::Time& t) { return DateText(t, false, false); }
std::string FmtLongTime(const corekit::Time& t) { return TimeText(t, true); }
std::string FmtShortTime(const corekit::Time& t) { return TimeText(t, false); }

}  // namespace utils
