// Filter texts of the file choosers.
#include "app/file_filters.h"

namespace tarrowin {
namespace {

void AppendPair(std::u16string& text, std::u16string_view description,
                std::u16string_view pattern) {
  text.append(description);
  text += u'\0';
  text.append(pattern);
  text += u'\0';
}

}  // namespace

std::u16string FilterText(FileKind kind, std::u16string_view allFiles) {
  std::u16string text;
  if (!kind.description.empty()) AppendPair(text, kind.description, kind.pattern);
  AppendPair(text, allFiles, u"*");
  text += u'\0';  // the closing empty string; the string's own terminator follows
  return text;
}

}  // namespace tarrowin
