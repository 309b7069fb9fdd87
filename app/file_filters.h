// The filters of the file choosers: one kind of file, then all files, as
// pairs of a description and a pattern, each a null-terminated string, the
// pairs ending with an empty string (the form the common file dialogs
// take). The descriptions are texts of the interface language. Portable.
#pragma once

#include <string>
#include <string_view>

namespace tarrowin {

inline constexpr char16_t kSettingsFilePattern[] = u"*.ini";
inline constexpr char16_t kProgramFilePattern[] = u"*.exe";

// One kind of file a chooser offers.
struct FileKind {
  std::u16string_view description;  // "設定ファイル (*.ini)"
  std::u16string_view pattern;      // "*.ini"
};

// `kind` (left out when its description is empty), then `allFiles` with
// "*", then the closing empty string: every chooser offers all files last.
// The result holds the embedded nulls and the final terminator.
std::u16string FilterText(FileKind kind, std::u16string_view allFiles);

}  // namespace tarrowin
