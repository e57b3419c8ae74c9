#include "corekit/clip_text.h"

#include "corekit/format.h"

namespace corekit {

std::string ClipText(std::string_view text, size_t keep) {
  if (text.size() <= keep) return std::string(text);
  size_t cut = keep;
  // Back over continuation bytes (10xxxxxx) to the start of a character.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; i++) cut--;
  return Sprintf("%s...(共%d字节)", text.substr(0, cut), static_cast<int64_t>(text.size()));
}

}  // namespace corekit
