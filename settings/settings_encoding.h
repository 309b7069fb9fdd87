// The bytes a settings text is saved as. A text that code page 932 can hold
// is written in it, byte for byte as ever; any other is written whole as
// UTF-8 behind a byte-order mark, which every reader of settings files takes
// back as the same text. Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarrowin {

// A whole file: code page 932 when every character has a place in it, else
// the UTF-8 mark and UTF-8. Nothing when the text holds a surrogate that is
// not half of a pair, which no encoding carries.
std::optional<std::string> EncodeSettingsFile(std::u16string_view text);

// Text added to the end of a file whose content begins with `head` (its
// first bytes, at least three when it has that many): in the encoding that
// the file is read in, so the file stays one text. A file without a
// byte-order mark takes code page 932 only, and nothing is given when the
// text does not fit it; an empty file is encoded as a whole file.
std::optional<std::string> EncodeSettingsAppend(std::u16string_view text, std::string_view head);

}  // namespace tarrowin
