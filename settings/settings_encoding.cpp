// Settings text to file bytes: code page 932, UTF-8 or, for appending to a
// file that is already UTF-16, UTF-16 in that file's byte order.
#include "settings/settings_encoding.h"

#include <cstdint>

#include "files/code_page_932.h"
#include "files/text_line_decoder.h"
#include "settings/utf8.h"

namespace tarrowin {
namespace {

// Settings text becomes file bytes here. EncodeSettingsFile first turns away any text with an
// unpaired surrogate, then tries code page 932 one unit at a time, and falls back to a UTF-8
// byte-order mark plus UTF-8 when some unit has no place there. EncodeSettingsAppend passes the
// file's first bytes to DetectTextEncoding and encodes in what it reports, taking code page 932
// for kAnsi.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A high unit directly followed by a low unit is stepped over as a pair; any other surrogate is
// unpaired, a high one at the very end included. Example: D83D DE00 passes, while DE00 alone
// fails.
bool HasUnpairedSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;
    } else if (IsHigh(text[i]) || IsLow(text[i])) {
      return true;
    }
  }
  return false;
}

// Nothing when a character has no place in the code page; surrogates never
// have one.
std::optional<std::string> CodePage932Bytes(std::u16string_view text) {
  const CodePage932& code_page = CodePage932::Instance();
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    std::uint8_t pair[2];
    const int count = code_page.Encode(unit, pair);
    // A single unit that has no place in the code page rejects the whole text, so the caller falls
    // back to UTF-8.
    if (count == 0) return std::nullopt;
    bytes.append(reinterpret_cast<const char*>(pair), static_cast<std::size_t>(count));
  }
  return bytes;
}

// The text holds no unpaired surrogate.
std::string Utf8Bytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The next unit goes along so that a pair can be encoded. Only a pair yields four UTF-8 bytes,
    // so count 4 means two units were used and i skips the second.
    const char16_t units[3] = {text[i], i + 1 < text.size() ? text[i + 1] : u'\0', u'\0'};
    char out[4];
    const int count = Utf8EncodeChar(out, units);
    bytes.append(out, static_cast<std::size_t>(count));
    if (count == 4) ++i;
  }
  return bytes;
}

std::string Utf16Bytes(std::u16string_view text, bool big_endian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    // Example: 0x3042 gives 30 42 in big-endian and 42 30 in little-endian order.
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> EncodeSettingsFile(std::u16string_view text) {
  if (HasUnpairedSurrogate(text)) return std::nullopt;
  if (std::optional<std::string> bytes = CodePage932Bytes(text)) return bytes;
  return std::string(kUtf8Mark) + Utf8Bytes(text);
}

std::optional<std::string> EncodeSettingsAppend(std::u16string_view text, std::string_view head) {
  // An empty file has no encoding yet, so it may get the mark like a new file.
  if (head.empty()) return EncodeSettingsFile(text);
  if (HasUnpairedSurrogate(text)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
  switch (DetectTextEncoding(bytes, head.size()).encoding) {
    case TextEncoding::kUtf8:
      return Utf8Bytes(text);
    case TextEncoding::kUtf16LE:
      return Utf16Bytes(text, false);
    case TextEncoding::kUtf16BE:
      return Utf16Bytes(text, true);
    case TextEncoding::kAnsi:
      break;
  }
  return CodePage932Bytes(text);
}

}  // namespace tarrowin
