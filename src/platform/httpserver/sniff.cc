/*
 * Guesses a media type from leading bytes by trying a fixed chain of tests, where the first that
 * fits decides. HTML tags and the XML opening come first and may follow whitespace; the signature
 * tables and the MP4 test are anchored at byte 0. The text test runs last, because formats such as
 * PDF also open with printable bytes. Nothing is allocated before the result and the tables are
 * constant, so calls share no mutable state.
 */
#include "platform/httpserver/sniff.h"

#include <array>

namespace httpserver {
namespace {

bool IsWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }
bool IsTT(unsigned char c) { return c == ' ' || c == '>'; }

// Tab, LF, FF, CR and ESC (0x1B) are left out, and so is everything from 0x7F up, so UTF-8 and
// other 8-bit text still passes as text.
bool IsBinary(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

std::string_view SkipWS(std::string_view d) {
  size_t i = 0;
  while (i < d.size() && IsWS(static_cast<unsigned char>(d[i]))) i++;
  return d.substr(i);
}

// An HTML opening: the tag, case-insensitive, then a blank or ">".
bool HtmlSig(std::string_view d, std::string_view tag) {
  d = SkipWS(d);
  // The extra byte is the terminator: "<B" needs three bytes, and input that ends right after the
  // tag does not match.
  if (d.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); i++) {
    unsigned char c = static_cast<unsigned char>(d[i]);
    // Clearing bit 0x20 turns 'd' (0x64) into 'D' (0x44). Only letters are folded; the '1' of
    // "<H1" would become 0x11 and never match.
    if (tag[i] >= 'A' && tag[i] <= 'Z') c &= 0xDF;
    if (c != static_cast<unsigned char>(tag[i])) return false;
  }
  return IsTT(static_cast<unsigned char>(d[tag.size()]));
}

// pattern bytes under mask; a mask byte of 0 matches anything.
bool MaskedSig(std::string_view d, std::string_view mask, std::string_view pat, bool skipWS) {
  if (skipWS) d = SkipWS(d);
  if (d.size() < pat.size()) return false;
  for (size_t i = 0; i < pat.size(); i++) {
    // Only the data is masked, so pat must hold 0 wherever the mask does, and mask must be at
    // least as long as pat.
    if ((static_cast<unsigned char>(d[i]) & static_cast<unsigned char>(mask[i])) !=
        static_cast<unsigned char>(pat[i])) {
      return false;
    }
  }
  return true;
}

bool Mp4Sig(std::string_view d) {
  if (d.size() < 12) return false;
  uint32_t boxSize = (uint32_t(uint8_t(d[0])) << 24) | (uint32_t(uint8_t(d[1])) << 16) |
                     (uint32_t(uint8_t(d[2])) << 8) | uint32_t(uint8_t(d[3]));
  // The whole box must lie within the clipped data, so one over 512 bytes is not recognised. A
  // multiple of 4 keeps each brand read below in bounds: size 24 checks offsets 8, 16 and 20.
  if (d.size() < boxSize || boxSize % 4 != 0 || d.substr(4, 4) != "ftyp") return false;
  for (size_t st = 8; st < boxSize; st += 4) {
    if (st == 12) continue;  // the minor version
    if (d.substr(st, 3) == "mp4") return true;
  }
  return false;
}

// True for empty input, which therefore ends up as plain text.
bool TextSig(std::string_view d) {
  for (unsigned char c : d) {
    if (IsBinary(c)) return false;
  }
  return true;
}

struct Exact {
  std::string_view sig;
  const char* type;
};

using namespace std::string_view_literals;

// The sv suffix keeps embedded NULs; built from a plain literal, "\x00\x01\x00\x00" would be an
// empty signature and match everything.
constexpr std::array kExact = {
    Exact{"\xFE\xFF"sv, "text/plain; charset=utf-16be"},
    Exact{"\xFF\xFE"sv, "text/plain; charset=utf-16le"},
    Exact{"\xEF\xBB\xBF"sv, "text/plain; charset=utf-8"},
    Exact{"%PDF-"sv, "application/pdf"},
    Exact{"%!PS-Adobe-"sv, "application/postscript"},
    Exact{"GIF87a"sv, "image/gif"},
    Exact{"GIF89a"sv, "image/gif"},
    Exact{"\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"},
    Exact{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Exact{"BM"sv, "image/bmp"},
    Exact{"\x00\x00\x01\x00"sv, "image/x-icon"},
    Exact{"\x00\x00\x02\x00"sv, "image/x-icon"},
    Exact{"ID3"sv, "audio/mpeg"},
    Exact{"OggS\x00"sv, "application/ogg"},
    Exact{"MThd\x00\x00\x00\x06"sv, "audio/midi"},
    Exact{"\x1A\x45\xDF\xA3"sv, "video/webm"},
    Exact{"\x52\x61\x72\x20\x1A\x07\x00"sv, "application/x-rar-compressed"},
    Exact{"\x52\x61\x72\x21\x1A\x07\x00"sv, "application/x-rar-compressed"},
    Exact{"\x52\x61\x72\x21\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    Exact{"\x00\x61\x73\x6D"sv, "application/wasm"},
    Exact{"wOFF"sv, "font/woff"},
    Exact{"wOF2"sv, "font/woff2"},
    Exact{"OTTO"sv, "font/otf"},
    Exact{"ttcf"sv, "font/collection"},
    Exact{"\x00\x01\x00\x00"sv, "font/ttf"},
    Exact{"\x1F\x8B\x08"sv, "application/x-gzip"},
    Exact{"PK\x03\x04"sv, "application/zip"},
};

struct Masked {
  std::string_view mask, pat;
  const char* type;
};

// The zeroed bytes 4 to 7 are the chunk size, which differs from file to file.
constexpr std::array kMasked = {
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WEBPVP"sv, "image/webp"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WAVE"sv, "audio/wave"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "FORM\x00\x00\x00\x00AIFF"sv, "audio/aiff"},
    Masked{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00AVI "sv, "video/avi"},
};

// Letters must be upper case here, since HtmlSig folds only the data.
constexpr std::array<std::string_view, 17> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};

}  // namespace

std::string DetectContentType(std::string_view data) {
  if (data.size() > kSniffLen) data = data.substr(0, kSniffLen);
  for (std::string_view tag : kHtmlTags) {
    if (HtmlSig(data, tag)) return "text/html; charset=utf-8";
  }
  if (MaskedSig(data, "\xFF\xFF\xFF\xFF\xFF", "<?xml", true)) return "text/xml; charset=utf-8";
  for (const Exact& e : kExact) {
    // substr clamps, so data shorter than a signature just compares unequal.
    if (data.substr(0, e.sig.size()) == e.sig) return e.type;
  }
  for (const Masked& m : kMasked) {
    if (MaskedSig(data, m.mask, m.pat, false)) return m.type;
  }
  if (Mp4Sig(data)) return "video/mp4";
  if (TextSig(data)) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace httpserver
