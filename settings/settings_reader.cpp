// Reading settings text into a document. The syntax is small and forgiving:
// [section] headers, key=value lines, optional double quotes around a value,
// whole-line comments after two slashes; unusable lines are skipped.
//
// Section names and keys longer than 255 units are cut to their first 255
// units, values longer than 2047 units (the longest program name a rule
// holds) to their first 2047, never half a surrogate pair, and the line is
// otherwise read as usual. A physical line longer than 4096 characters
// arrives as several pieces, each read as a line of its own; every line the
// writer makes from such names and values fits in one piece.
#include <map>
#include <utility>

#include "files/file_stream.h"
#include "files/pack_archive.h"
#include "settings/settings_document.h"
#include "settings/settings_text.h"

namespace tarrowin {
namespace {

constexpr std::uint32_t kLinePiece = 4096;
constexpr std::size_t kNameUnits = 256;    // section names and keys
constexpr std::size_t kValueUnits = 2048;  // values, and the text before "="

// The section being collected: appended only once it has a key, so a header
// followed by no keys leaves no trace.
class PendingSection {
 public:
  void Start(const char16_t* name) {
    name_ = name;
    next_order_ = 0;
  }

  void Set(const char16_t* key, const char16_t* value) {
    auto [entry, added] = keys_.try_emplace(key);
    entry->second.text = value;
    if (added) entry->second.order = next_order_++;
  }

  void CompleteInto(std::vector<SettingsSection>& sections) {
    if (keys_.empty()) return;
    sections.push_back(SettingsSection{name_, std::move(keys_)});
    keys_.clear();
  }

 private:
  std::u16string name_;
  std::map<std::u16string, SettingsValue> keys_;
  std::int32_t next_order_ = 0;
};

}  // namespace

int CSettingsDocument::LoadFile(const char16_t* path) {
  Clear();
  if (path == nullptr) return 0;
  CFileStream stream;
  if (!stream.Open(path, kGenericRead, kFileShareRead, kOpenExisting)) return 0;
  return Parse(&stream);
}

int CSettingsDocument::LoadFromStream(IFileStream* file) {
  Clear();
  if (file == nullptr || !file->IsOpen()) return 0;
  std::uint64_t start = 0;
  file->Seek64(0, &start, kSeekCurrent);
  const int result = Parse(file);
  file->Seek64(static_cast<std::int64_t>(start), nullptr, kSeekBegin);
  return result;
}

// Appends what the entry `name` of an open archive holds; the entry path is
// the archive's base path, a backslash and the name.
int CSettingsDocument::LoadFromPack(const char16_t* name, CPackArchive* pack) {
  if (name == nullptr || pack == nullptr) return 0;
  const std::u16string path = pack->BasePath() + u'\\' + name;
  CFileStream stream;
  stream.OpenInPack(path.c_str(), pack);
  return stream.IsOpen() ? Parse(&stream) : 0;
}

int CSettingsDocument::Parse(IFileStream* file) {
  char16_t line[LineBufferUnits(kLinePiece)];
  char16_t word[kNameUnits];
  char16_t text[kValueUnits];
  PendingSection pending;
  const std::size_t before = sections_.size();
  while (file->ReadLine(line, kLinePiece)) {
    const char16_t* p = SkipBlanks(line);
    if (p == nullptr || (p[0] == u'/' && p[1] == u'/')) continue;
    if (p[0] == u'[') {
      // No closing bracket: the line is ignored and the section goes on.
      if (CopyUntil(p + 1, u"]", word, kNameUnits) == nullptr) continue;
      pending.CompleteInto(sections_);
      pending.Start(word);
      continue;
    }
    const char16_t* after_equals = CopyUntil(p, u"=", text, kValueUnits);
    if (after_equals == nullptr) continue;
    const char16_t* v = SkipBlanks(after_equals);
    if (v == nullptr) continue;  // nothing after the equals sign: not stored
    NextWord(text, word, kNameUnits);
    if (*v == u'"') {
      NextToken(v, u"\"", text, kValueUnits);
    } else {
      NextWord(v, text, kValueUnits);
    }
    pending.Set(word, text);
  }
  // Text that could not be read is not an empty file: nothing of it counts.
  if (file->HasReadError()) {
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(before), sections_.end());
    return 0;
  }
  pending.CompleteInto(sections_);
  return 1;
}

}  // namespace tarrowin
