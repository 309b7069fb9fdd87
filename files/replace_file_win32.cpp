// Replacing a file on Windows without ever losing both copies. ReplaceFileW
// can fail after it has moved the old file away (ERROR_UNABLE_TO_MOVE_-
// REPLACEMENT_2, typically while a virus scanner holds the new file); given
// a backup name it documents where the old content then is. So the old
// content always gets a backup name that nothing else uses, and every
// failure is judged by what is on disk: both files still in place (try
// again a few times, then give up with the target as it was), or the
// target's name free (move the new file in, else the old one back).
#include "files/replace_file_win32.h"

#include <string>

#include "files/os_file.h"

namespace tarrowin {
namespace {

ReplaceFileCalls current_calls = SystemReplaceFileCalls();

// A scanner or an indexer lets go of a new file within moments.
constexpr int kAttempts = 5;
constexpr DWORD kPauseMilliseconds = 100;

// How many names beside the target are tried for its old content.
constexpr int kBackupNames = 10;

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A name beside `target` that nothing uses yet. It is not held by a file
// of its own: whether ReplaceFileW overwrites an existing backup file or
// fails on one is not documented. Empty when every name is taken.
std::wstring FreeBackupName(const std::wstring& target) {
  for (int attempt = 0; attempt < kBackupNames; ++attempt) {
    std::wstring name = target + L".old";
    if (attempt > 0) name += static_cast<wchar_t>(L'0' + attempt);
    name += L".tmp";
    if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return name;
  }
  return {};
}

// Moves to a free name, trying again while something holds the file.
bool MoveToFreeName(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 1;; ++attempt) {
    if (current_calls.move(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    if (attempt >= kAttempts) return false;
    current_calls.pause(kPauseMilliseconds);
  }
}

// Not every implementation carries the attributes over: put them back.
void KeepAttributes(const std::wstring& target, DWORD attributes) {
  constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD now = ::GetFileAttributesW(target.c_str());
  if (now != INVALID_FILE_ATTRIBUTES && (now & kSettable) != (attributes & kSettable)) {
    ::SetFileAttributesW(target.c_str(), (now & ~kSettable) | (attributes & kSettable));
  }
}

Replacement ReplaceExisting(const std::wstring& source, const std::wstring& target,
                            DWORD attributes) {
  // Without a backup name a failure may leave the old content under a
  // name nobody knows, or nowhere.
  const std::wstring backup = FreeBackupName(target);
  if (backup.empty()) return Replacement::kTargetKept;
  for (int attempt = 1;; ++attempt) {
    if (current_calls.replace(target.c_str(), source.c_str(), backup.c_str(),
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      ::DeleteFileW(backup.c_str());
      KeepAttributes(target, attributes);
      return Replacement::kReplaced;
    }
    if (!Exists(target)) break;
    // No documented failure takes the new file away and leaves the target:
    // which content the target holds is unknown, so nothing is removed.
    if (!Exists(source)) return Replacement::kBothKept;
    // Both files under their own names: anything under the backup name
    // came from this call and is at most a copy of the target.
    if (attempt >= kAttempts) {
      ::DeleteFileW(backup.c_str());
      return Replacement::kTargetKept;
    }
    current_calls.pause(kPauseMilliseconds);
  }
  // The target's name is free and its old content is under the backup
  // name: the new file goes into place, or else the old one goes back.
  if (Exists(source) && MoveToFreeName(source, target)) {
    ::DeleteFileW(backup.c_str());
    KeepAttributes(target, attributes);
    return Replacement::kReplaced;
  }
  if (Exists(backup) && MoveToFreeName(backup, target)) return Replacement::kTargetKept;
  return Replacement::kBothKept;
}

}  // namespace

ReplaceFileCalls SystemReplaceFileCalls() { return {::ReplaceFileW, ::MoveFileExW, ::Sleep}; }

ReplaceFileCalls SetReplaceFileCalls(const ReplaceFileCalls& calls) {
  const ReplaceFileCalls previous = current_calls;
  current_calls = calls;
  return previous;
}

Replacement ReplaceFilePath(const char16_t* source, const char16_t* target) {
  if (source == nullptr || target == nullptr) return Replacement::kTargetKept;
  const std::wstring from(reinterpret_cast<const wchar_t*>(source));
  const std::wstring to(reinterpret_cast<const wchar_t*>(target));
  const DWORD attributes = ::GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return current_calls.move(from.c_str(), to.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? Replacement::kReplaced
               : Replacement::kTargetKept;
  }
  return ReplaceExisting(from, to, attributes);
}

}  // namespace tarrowin
