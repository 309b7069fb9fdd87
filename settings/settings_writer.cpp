// Writing a settings document as text with CR LF line ends; a value holding
// a space or a tab goes in double quotes. Nothing is escaped. The text is
// code page 932 without a byte-order mark when it fits that code page, else
// UTF-8 behind a mark (settings_encoding.h); a text that no encoding holds
// is not written at all.
//
// A save never leaves a half-written file: with truncation the text goes to
// a new file beside the target, which replaces the target only once all of
// it is written and flushed; an append that fails is cut back to where the
// file ended. A replaced file stays the same file: a symbolic link keeps
// pointing at it, and it keeps its permissions, owner and attributes. Where
// no file can be made beside it but it can be written, it is written in
// place, and put back as it was when that fails.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/os_file.h"
#include "settings/settings_document.h"
#include "settings/settings_encoding.h"

namespace tarrowin {
namespace {

// Appends UTF-16 text, every LF as CR LF.
class LineWriter {
 public:
  explicit LineWriter(std::u16string& out) : out_(out) {}

  void Put(std::u16string_view text) {
    for (const char16_t c : text) {
      if (c == u'\n') {
        out_ += u"\r\n";
      } else {
        out_ += c;
      }
    }
  }

 private:
  std::u16string& out_;
};

bool NeedsQuotes(const std::u16string& value) {
  return value.find_first_of(u" \t") != std::u16string::npos;
}

std::u16string SectionsText(const std::vector<SettingsSection>& sections,
                            const char16_t* only_section) {
  std::u16string text;
  LineWriter out(text);
  std::vector<const std::pair<const std::u16string, SettingsValue>*> by_order;
  for (const SettingsSection& section : sections) {
    if (section.keys.empty()) continue;
    if (only_section != nullptr && section.name != only_section) continue;
    out.Put(u"[");
    out.Put(section.name);
    out.Put(u"]\n");
    by_order.assign(section.keys.size(), nullptr);
    for (const auto& entry : section.keys) {
      const std::int32_t order = entry.second.order;
      if (order >= 0 && static_cast<std::size_t>(order) < by_order.size()) {
        by_order[order] = &entry;
      }
    }
    for (const auto* entry : by_order) {
      if (entry == nullptr) continue;
      const std::u16string& value = entry->second.text;
      const bool quoted = NeedsQuotes(value);
      out.Put(entry->first);
      out.Put(quoted ? u"=\"" : u"=");
      out.Put(value);
      out.Put(quoted ? u"\"\n" : u"\n");
    }
    out.Put(u"\n");
  }
  return text;
}

bool WriteAll(FileHandle& file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    std::uint32_t written = 0;
    if (!file.Write(bytes.data() + done, static_cast<std::uint32_t>(piece), &written)) return false;
    done += piece;
  }
  return true;
}

// Writes, flushes and closes; any of the three failing is a failed save.
bool WriteFlushClose(FileHandle& file, const std::string& bytes) {
  const bool written = WriteAll(file, bytes) && file.Flush();
  return file.Close() && written;
}

// A new file beside the target, created exclusively so that nothing of
// anyone else's is overwritten.
FileHandle CreateSiblingFile(const std::u16string& target, std::u16string* name) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    *name = target + u".save";
    if (attempt > 0) *name += static_cast<char16_t>(u'0' + attempt);
    *name += u".tmp";
    FileHandle file = FileHandle::Open(name->c_str(), kGenericWrite, 0, kCreateNew);
    if (file.IsValid()) return file;
    if (GetPathKind(name->c_str()) == PathKind::kMissing) break;  // not a name clash
  }
  return FileHandle();
}

// Makes a new file, which is removed again when it cannot be written whole.
bool WriteNewFile(const std::u16string& target, const std::string& bytes) {
  FileHandle file = FileHandle::Open(target.c_str(), kGenericWrite, 0, kCreateNew);
  if (!file.IsValid()) return false;
  if (WriteFlushClose(file, bytes)) return true;
  DeleteFilePath(target.c_str());
  return false;
}

// Overwrites the file in place, and writes its old content back when that
// fails.
bool WriteInPlace(const std::u16string& target, const std::string& bytes) {
  FileHandle file = FileHandle::Open(target.c_str(), kGenericRead | kGenericWrite,
                                     kFileShareRead | kFileShareWrite, kOpenExisting);
  std::uint64_t size = 0;
  if (!file.IsValid() || !file.GetSize(&size) || size > 0xFFFFFFFFu) return false;
  std::string old(static_cast<std::size_t>(size), '\0');
  std::uint32_t read = 0;
  if (!file.ReadAt(0, old.data(), static_cast<std::uint32_t>(size), &read) || read != size) {
    return false;
  }
  if (file.Seek(0, kSeekBegin, nullptr) && WriteAll(file, bytes) && file.SetEnd() && file.Flush()) {
    return file.Close();
  }
  if (file.Seek(0, kSeekBegin, nullptr) && WriteAll(file, old)) file.SetEnd();
  file.Close();
  return false;
}

bool ReplaceWhole(const std::u16string& path, const std::string& bytes) {
  // Through a link, the file it points at is the one replaced.
  const std::u16string target = FollowLinks(path.c_str());
  const PathKind kind = GetPathKind(target.c_str());
  if (kind == PathKind::kOther) return false;  // a folder or a device is not replaced
  if (kind == PathKind::kRegularFile) {
    // A target that could not be opened for writing must not be replaced
    // behind its back: read-only, or in use without sharing.
    FileHandle probe = FileHandle::Open(target.c_str(), kGenericWrite,
                                        kFileShareRead | kFileShareWrite, kOpenExisting);
    if (!probe.IsValid()) return false;
  }
  std::u16string temporary;
  FileHandle file = CreateSiblingFile(target, &temporary);
  if (!file.IsValid()) {
    // The folder takes no new file beside the target (read-only, or the
    // name would be too long), but the target itself may be writable.
    return kind == PathKind::kRegularFile ? WriteInPlace(target, bytes)
                                          : WriteNewFile(target, bytes);
  }
  if (!WriteFlushClose(file, bytes)) {
    DeleteFilePath(temporary.c_str());
    return false;
  }
  switch (ReplaceFilePath(temporary.c_str(), target.c_str())) {
    case Replacement::kReplaced:
      return true;
    case Replacement::kTargetKept:
      DeleteFilePath(temporary.c_str());
      return false;
    case Replacement::kBothKept:
      // The new text may be the only copy of these rules left on disk.
      return false;
  }
  return false;
}

// The first bytes of the file, which tell the encoding it is read in; empty
// when it cannot be read.
std::string FileHead(const std::u16string& target) {
  FileHandle file = FileHandle::Open(target.c_str(), kGenericRead, kFileShareRead | kFileShareWrite,
                                     kOpenExisting);
  char head[3];
  std::uint32_t read = 0;
  if (!file.IsValid() || !file.Read(head, sizeof head, &read)) return {};
  return std::string(head, read);
}

// The text goes in the encoding the file already has; nothing is written
// when it cannot be.
bool Append(const std::u16string& target, const std::u16string& text) {
  const bool existed = GetPathKind(target.c_str()) != PathKind::kMissing;
  FileHandle file = FileHandle::Open(target.c_str(), kGenericWrite,
                                     kFileShareRead | kFileShareWrite, kOpenAlways);
  std::uint64_t end = 0;
  if (!file.IsValid() || !file.Seek(0, kSeekEnd, &end)) return false;
  const std::optional<std::string> bytes =
      EncodeSettingsAppend(text, end == 0 ? std::string() : FileHead(target));
  if (bytes && WriteAll(file, *bytes) && file.Flush()) return file.Close();
  // Cut back to the old end, so the file holds what it held before.
  if (file.Seek(static_cast<std::int64_t>(end), kSeekBegin, nullptr)) file.SetEnd();
  file.Close();
  if (!existed) DeleteFilePath(target.c_str());
  return false;
}

}  // namespace

int CSettingsDocument::SaveFile(const char16_t* path, const char16_t* only_section, int truncate) {
  if (path == nullptr) return 0;
  const std::u16string target = FullPath(path);
  if (target.empty()) return 0;
  const std::u16string text = SectionsText(sections_, only_section);
  if (!truncate) return Append(target, text) ? 1 : 0;
  // Text that no encoding holds leaves the file as it is.
  const std::optional<std::string> bytes = EncodeSettingsFile(text);
  return bytes && ReplaceWhole(target, *bytes) ? 1 : 0;
}

}  // namespace tarrowin
