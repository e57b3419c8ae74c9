#include "corekit/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "corekit/immortal.h"
#include "corekit/utf8.h"

namespace corekit {
namespace {

struct Spec {
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  int width = -1;
  int prec = -1;
  char verb = 0;
};

struct Printer {
  std::string name;
  ValuePrinter print;
};

struct PrinterTable {
  std::shared_mutex mu;
  std::unordered_map<std::type_index, Printer> printers;  // guarded by mu
};

PrinterTable& Printers() {
  static PrinterTable& table = corekit::Immortal<PrinterTable>();
  return table;
}

bool FindPrinter(const std::any& v, Printer* out) {
  auto& t = Printers();
  std::shared_lock lock(t.mu);
  auto it = t.printers.find(std::type_index(v.type()));
  if (it == t.printers.end()) return false;
  *out = it->second;
  return true;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void AppendHexByte(std::string& out, unsigned char c, const char* digits) {
  out += digits[c >> 4];
  out += digits[c & 15];
}

void AppendEscapedRune(std::string& out, int32_t r, char quote) {
  static const char* hex = "0123456789abcdef";
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (r == quote) {
    out += '\\';
    out += quote;
  } else if (r < 0x20 || r == 0x7F) {
    out += "\\x";
    AppendHexByte(out, static_cast<unsigned char>(r), hex);
  } else if (r >= 0x80 && r < 0xA0) {
    out += "\\u00";
    AppendHexByte(out, static_cast<unsigned char>(r), hex);
  } else {
    AppendRune(out, r);
  }
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto [r, len] = DecodeRune(s, i);
    if (r < 0) {
      out += "\\x";
      AppendHexByte(out, static_cast<unsigned char>(s[i]), "0123456789abcdef");
    } else {
      AppendEscapedRune(out, r, '"');
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string QuoteRune(int64_t r) {
  std::string out = "'";
  if (r < 0 || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  AppendEscapedRune(out, static_cast<int32_t>(r), '\'');
  out += '\'';
  return out;
}

// Pads text to the width in runes.
void Pad(std::string& out, std::string_view text, const Spec& sp) {
  size_t n = RuneCount(text);
  if (sp.width < 0 || n >= static_cast<size_t>(sp.width)) {
    out += text;
    return;
  }
  size_t fill = sp.width - n;
  if (sp.minus) {
    out += text;
    out.append(fill, ' ');
  } else {
    out.append(fill, sp.zero ? '0' : ' ');
    out += text;
  }
}

// Pads a number: zero padding goes between the sign/prefix and the digits.
void PadNumber(std::string& out, std::string_view sign_prefix, std::string_view digits, const Spec& sp,
               bool allow_zero) {
  size_t n = sign_prefix.size() + digits.size();
  if (sp.width >= 0 && n < static_cast<size_t>(sp.width) && sp.zero && !sp.minus && allow_zero) {
    out += sign_prefix;
    out.append(sp.width - n, '0');
    out += digits;
    return;
  }
  std::string all(sign_prefix);
  all += digits;
  Spec plain = sp;
  plain.zero = false;
  Pad(out, all, plain);
}

std::string SignOf(bool neg, const Spec& sp) {
  if (neg) return "-";
  if (sp.plus) return "+";
  if (sp.space) return " ";
  return "";
}

void FormatInteger(std::string& out, uint64_t mag, bool neg, const Spec& sp) {
  int base = 10;
  const char* digits = "0123456789abcdef";
  std::string prefix;
  switch (sp.verb) {
    case 'x': base = 16; if (sp.sharp) prefix = "0x"; break;
    case 'X': base = 16; digits = "0123456789ABCDEF"; if (sp.sharp) prefix = "0X"; break;
    case 'o': base = 8; if (sp.sharp) prefix = "0"; break;
    case 'b': base = 2; break;
    default: break;
  }
  std::string d;
  do {
    d += digits[mag % base];
    mag /= base;
  } while (mag);
  if (sp.prec >= 0) {
    if (sp.prec == 0 && d == "0") d.clear();
    while (d.size() < static_cast<size_t>(sp.prec)) d += '0';
  }
  std::string rev(d.rbegin(), d.rend());
  PadNumber(out, SignOf(neg, sp) + prefix, rev, sp, sp.prec < 0);
}

void FormatFloat(std::string& out, double v, const Spec& sp) {
  char verb = sp.verb == 'v' ? 'g' : sp.verb;
  bool neg = std::signbit(v);
  double mag = std::fabs(v);
  std::string body;
  if (std::isnan(v)) {
    body = "NaN";
    neg = false;
  } else if (std::isinf(v)) {
    body = "Inf";
  }
  if (!body.empty()) {
    // Infinities always carry their sign.
    std::string sign = std::isnan(v) ? (sp.plus ? "+" : sp.space ? " " : "") : (neg ? "-" : "+");
    PadNumber(out, sign, body, sp, false);
    return;
  }
  if ((verb == 'g' || verb == 'G') && sp.prec < 0) {
    body = FormatFloatShortest(mag);
    if (verb == 'G') {
      for (char& c : body) if (c == 'e') c = 'E';
    }
  } else {
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "%%%s.*%c", sp.sharp ? "#" : "", verb == 'F' ? 'f' : verb);
    char buf[512];
    int prec = sp.prec < 0 ? 6 : sp.prec;
    int n = std::snprintf(buf, sizeof buf, fmt, prec, mag);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof buf)) {
      std::string big(n + 1, '\0');
      std::snprintf(big.data(), big.size(), fmt, prec, mag);
      big.resize(n);
      body = std::move(big);
    } else {
      body.assign(buf, n);
    }
  }
  PadNumber(out, SignOf(neg, sp), body, sp, true);
}

std::string BadVerb(const Spec& sp, const std::string& type, const std::string& value) {
  std::string out = "%!";
  out += sp.verb;
  out += "(";
  out += type;
  if (!type.empty()) out += "=";
  out += value;
  out += ")";
  return out;
}

std::string TypeName(const std::any& v) {
  if (!v.has_value()) return "<nil>";
  const auto& t = v.type();
  if (t == typeid(int64_t)) return "int64";
  if (t == typeid(uint64_t)) return "uint64";
  if (t == typeid(double)) return "float64";
  if (t == typeid(float)) return "float32";
  if (t == typeid(bool)) return "bool";
  if (t == typeid(std::string)) return "string";
  if (t == typeid(Bytes)) return "[]uint8";
  if (t == typeid(Error)) return "error";
  if (t == typeid(ObjectPtr)) return "object";
  if (t == typeid(Args)) return "[]interface {}";
  Printer p;
  if (FindPrinter(v, &p)) return p.name;
  return t.name();
}

// Integer-like values of any native form, as sign and magnitude.
bool AsInteger(const std::any& v, uint64_t* mag, bool* neg) {
  auto signed_value = [&](int64_t x) {
    *neg = x < 0;
    *mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    return true;
  };
  const auto& t = v.type();
  if (t == typeid(int64_t)) return signed_value(std::any_cast<int64_t>(v));
  if (t == typeid(int32_t)) return signed_value(std::any_cast<int32_t>(v));
  if (t == typeid(int)) return signed_value(std::any_cast<int>(v));
  if (t == typeid(long long)) return signed_value(std::any_cast<long long>(v));
  if (t == typeid(int16_t)) return signed_value(std::any_cast<int16_t>(v));
  if (t == typeid(int8_t)) return signed_value(std::any_cast<int8_t>(v));
  *neg = false;
  if (t == typeid(uint64_t)) return *mag = std::any_cast<uint64_t>(v), true;
  if (t == typeid(unsigned long long)) return *mag = std::any_cast<unsigned long long>(v), true;
  if (t == typeid(uint32_t)) return *mag = std::any_cast<uint32_t>(v), true;
  if (t == typeid(uint16_t)) return *mag = std::any_cast<uint16_t>(v), true;
  if (t == typeid(uint8_t)) return *mag = std::any_cast<uint8_t>(v), true;
  return false;
}

bool AsFloat(const std::any& v, double* out) {
  if (v.type() == typeid(double)) return *out = std::any_cast<double>(v), true;
  if (v.type() == typeid(float)) return *out = std::any_cast<float>(v), true;
  return false;
}

void FormatText(std::string& out, std::string_view s, const Spec& sp) {
  switch (sp.verb) {
    case 'v':
    case 's': {
      if (sp.prec >= 0) {
        size_t i = 0;
        for (int r = 0; r < sp.prec && i < s.size(); r++) i += DecodeRune(s, i).second;
        s = s.substr(0, i);
      }
      Pad(out, s, sp);
      return;
    }
    case 'q':
      Pad(out, Quote(s), sp);
      return;
    case 'x':
    case 'X': {
      const char* digits = sp.verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
      std::string hex;
      size_t n = sp.prec >= 0 ? std::min<size_t>(sp.prec, s.size()) : s.size();
      for (size_t i = 0; i < n; i++) {
        if (i > 0 && sp.space) hex += ' ';
        if (sp.sharp && (i == 0 || sp.space)) hex += sp.verb == 'x' ? "0x" : "0X";
        AppendHexByte(hex, static_cast<unsigned char>(s[i]), digits);
      }
      Pad(out, hex, sp);
      return;
    }
    default:
      out += BadVerb(sp, "string", std::string(s));
  }
}

void FormatOne(std::string& out, const std::any& v, const Spec& sp);

std::string ListText(const Args& list) {
  std::string out = "[";
  Spec sp;
  sp.verb = 'v';
  for (size_t i = 0; i < list.size(); i++) {
    if (i) out += ' ';
    FormatOne(out, list[i], sp);
  }
  return out + "]";
}

void FormatOne(std::string& out, const std::any& v, const Spec& sp) {
  char verb = sp.verb;
  const auto& t = v.type();
  bool is_nil = !v.has_value() || (t == typeid(Error) && !std::any_cast<const Error&>(v)) ||
                (t == typeid(ObjectPtr) && !std::any_cast<const ObjectPtr&>(v) && verb != 'p');
  if (is_nil) {
    if (verb == 'v') {
      Pad(out, "<nil>", sp);
    } else {
      out += BadVerb(sp, "", "<nil>");
    }
    return;
  }
  uint64_t mag;
  bool neg;
  if (AsInteger(v, &mag, &neg)) {
    switch (verb) {
      case 'v': case 'd': case 'x': case 'X': case 'o': case 'b': {
        Spec s2 = sp;
        if (verb == 'v') s2.verb = 'd';
        FormatInteger(out, mag, neg, s2);
        return;
      }
      case 'c': {
        std::string r;
        AppendRune(r, neg ? -1 : static_cast<int64_t>(std::min<uint64_t>(mag, 0x7FFFFFFF)));
        Pad(out, r, sp);
        return;
      }
      case 'q':
        Pad(out, QuoteRune(neg ? -1 : static_cast<int64_t>(std::min<uint64_t>(mag, 0x7FFFFFFF))), sp);
        return;
      default: {
        std::string num;
        FormatInteger(num, mag, neg, Spec{.verb = 'd'});
        out += BadVerb(sp, TypeName(v), num);
        return;
      }
    }
  }
  double f;
  if (AsFloat(v, &f)) {
    switch (verb) {
      case 'v': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
        FormatFloat(out, f, sp);
        return;
      default:
        out += BadVerb(sp, TypeName(v), FormatFloatShortest(f));
        return;
    }
  }
  if (t == typeid(bool)) {
    bool b = std::any_cast<bool>(v);
    if (verb == 't' || verb == 'v') {
      Pad(out, b ? "true" : "false", sp);
    } else {
      out += BadVerb(sp, "bool", b ? "true" : "false");
    }
    return;
  }
  if (t == typeid(std::string)) {
    FormatText(out, std::any_cast<const std::string&>(v), sp);
    return;
  }
  if (t == typeid(const char*)) {
    FormatText(out, std::any_cast<const char*>(v), sp);
    return;
  }
  if (t == typeid(std::string_view)) {
    FormatText(out, std::any_cast<std::string_view>(v), sp);
    return;
  }
  if (t == typeid(Error)) {
    const auto& text = std::any_cast<const Error&>(v).Error();
    if (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') {
      FormatText(out, text, sp);
    } else {
      out += BadVerb(sp, "error", text);
    }
    return;
  }
  if (t == typeid(Bytes)) {
    auto b = std::any_cast<const Bytes&>(v);
    if (verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') {
      FormatText(out, b.view(), sp);
    } else if (verb == 'v' || verb == 'd') {
      std::string list = "[";
      for (size_t i = 0; i < b.size(); i++) {
        if (i) list += ' ';
        list += std::to_string(static_cast<unsigned char>(b.data()[i]));
      }
      Pad(out, list + "]", sp);
    } else {
      out += BadVerb(sp, "[]uint8", std::string(b.view()));
    }
    return;
  }
  if (t == typeid(ObjectPtr)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(std::any_cast<const ObjectPtr&>(v).get())));
    if (verb == 'p' || verb == 'v') {
      Pad(out, buf, sp);
    } else {
      out += BadVerb(sp, "object", buf);
    }
    return;
  }
  if (t == typeid(Args)) {
    if (verb == 'v' || verb == 's') {
      Pad(out, ListText(std::any_cast<const Args&>(v)), sp);
    } else {
      out += BadVerb(sp, TypeName(v), ListText(std::any_cast<const Args&>(v)));
    }
    return;
  }
  Printer p;
  if (FindPrinter(v, &p)) {
    std::string text = p.print(v);
    if (verb == 'v' || verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') {
      FormatText(out, text, sp);
    } else {
      out += BadVerb(sp, p.name, text);
    }
    return;
  }
  out += BadVerb(sp, TypeName(v), "?");
}

bool TakeInt(const Args& args, size_t* argi, int* out) {
  if (*argi >= args.size()) return false;
  uint64_t mag;
  bool neg;
  if (!AsInteger(args[*argi], &mag, &neg) || mag > 1000000) return false;
  ++*argi;
  *out = neg ? -static_cast<int>(mag) : static_cast<int>(mag);
  return true;
}

}  // namespace

void RegisterValuePrinter(std::type_index type, std::string name, ValuePrinter printer) {
  auto& t = Printers();
  std::unique_lock lock(t.mu);
  t.printers[type] = Printer{std::move(name), std::move(printer)};
}

std::string FormatFloatShortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci is [-]d[.ddd]e(+|-)XX
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant) if (c != '.') digits += c;
  if (exp < -4 || exp >= 6) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    return out + e;
  }
  std::string out = sign;
  if (exp < 0) {
    out += "0." + std::string(-exp - 1, '0') + digits;
  } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
    out += digits + std::string(exp + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return out;
}

std::string FormatValue(const std::any& v) {
  std::string out;
  FormatOne(out, v, Spec{.verb = 'v'});
  return out;
}

std::string Vsprintf(std::string_view format, const Args& args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t argi = 0;
  size_t i = 0;
  while (i < format.size()) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, pct - i);
    i = pct + 1;
    Spec sp;
    for (; i < format.size(); i++) {
      char c = format[i];
      if (c == '-') sp.minus = true;
      else if (c == '+') sp.plus = true;
      else if (c == '#') sp.sharp = true;
      else if (c == ' ') sp.space = true;
      else if (c == '0') sp.zero = true;
      else break;
    }
    if (i < format.size() && format[i] == '*') {
      i++;
      if (!TakeInt(args, &argi, &sp.width)) {
        out += "%!(BADWIDTH)";
        if (argi < args.size()) argi++;
      } else if (sp.width < 0) {
        sp.minus = true;
        sp.width = -sp.width;
      }
    } else {
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (format[i++] - '0');
        if (sp.width > 1000000) sp.width = 1000000;
      }
    }
    if (i < format.size() && format[i] == '.') {
      i++;
      sp.prec = 0;
      if (i < format.size() && format[i] == '*') {
        i++;
        if (!TakeInt(args, &argi, &sp.prec)) {
          out += "%!(BADPREC)";
          if (argi < args.size()) argi++;
          sp.prec = -1;
        } else if (sp.prec < 0) {
          sp.prec = -1;
        }
      } else {
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
          sp.prec = sp.prec * 10 + (format[i++] - '0');
          if (sp.prec > 1000000) sp.prec = 1000000;
        }
      }
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is one rune.
    auto [r, len] = DecodeRune(format, i);
    i += len;
    if (r == '%') {
      out += '%';
      continue;
    }
    sp.verb = r >= 0 && r < 0x80 ? static_cast<char>(r) : '?';
    if (argi >= args.size()) {
      out += "%!";
      out += sp.verb;
      out += "(MISSING)";
      continue;
    }
    FormatOne(out, args[argi++], sp);
  }
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); k++) {
      if (k > argi) out += ", ";
      out += TypeName(args[k]);
      out += "=";
      out += FormatValue(args[k]);
    }
    out += ")";
  }
  return out;
}

}  // namespace corekit
