// A stand-in for ReplaceFileW and MoveFileExW that does to real files what
// the system documents for each outcome of ReplaceFileW, so that tests see
// what a replacement failing in that way leaves on disk. Installed for as
// long as the object lives.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "files/replace_file_win32.h"

namespace tarrowin::testing_files {

// One call of ReplaceFileW(replaced, replacement, backup), as documented.
enum class ReplaceOutcome {
  // The old file goes to the backup name and the new one into its place.
  kSucceeds,
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT with a backup name: both keep their
  // names.
  kCannotMoveReplacement,
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file is under the backup
  // name, the new one still under its own.
  kCannotMoveReplacement2,
  // ERROR_UNABLE_TO_REMOVE_REPLACED: both keep their names.
  kCannotRemoveReplaced,
  // Any other error (here a sharing violation): both keep their names.
  kOtherError,
};

// Which moves fail once the target's name is free.
enum class MoveRule { kAllSucceed, kNewFileHeld, kAllFail };

class FakeReplaceFile {
 public:
  // The outcomes of successive calls of ReplaceFileW; the last repeats.
  explicit FakeReplaceFile(std::vector<ReplaceOutcome> outcomes,
                           MoveRule moves = MoveRule::kAllSucceed)
      : outcomes_(std::move(outcomes)), moves_(moves) {
    current_ = this;
    previous_ = SetReplaceFileCalls({Replace, Move, Pause});
  }
  ~FakeReplaceFile() {
    SetReplaceFileCalls(previous_);
    current_ = nullptr;
  }
  FakeReplaceFile(const FakeReplaceFile&) = delete;
  FakeReplaceFile& operator=(const FakeReplaceFile&) = delete;

  int replaceCalls() const { return static_cast<int>(replaceCalls_); }
  // Whether every call named a backup file, as the only way to know where
  // the old file is after ERROR_UNABLE_TO_MOVE_REPLACEMENT_2.
  bool alwaysGivenBackup() const { return alwaysGivenBackup_; }

 private:
  static BOOL WINAPI Replace(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD, LPVOID,
                             LPVOID) {
    FakeReplaceFile& self = *current_;
    const ReplaceOutcome outcome =
        self.outcomes_[std::min<std::size_t>(self.replaceCalls_, self.outcomes_.size() - 1)];
    ++self.replaceCalls_;
    self.replacement_ = replacement;
    if (backup == nullptr) self.alwaysGivenBackup_ = false;
    switch (outcome) {
      case ReplaceOutcome::kSucceeds:
        if (backup != nullptr) {
          EXPECT_TRUE(MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING));
        }
        EXPECT_TRUE(MoveFileExW(replacement, replaced, MOVEFILE_REPLACE_EXISTING));
        return TRUE;
      case ReplaceOutcome::kCannotMoveReplacement:
        // Without a backup name the old file would be gone.
        if (backup == nullptr) DeleteFileW(replaced);
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
        return FALSE;
      case ReplaceOutcome::kCannotMoveReplacement2: {
        // Without a backup name the old file gets one nobody is told.
        const std::wstring aside =
            backup != nullptr ? std::wstring(backup) : std::wstring(replaced) + L"~RF1.TMP";
        EXPECT_TRUE(MoveFileExW(replaced, aside.c_str(), MOVEFILE_REPLACE_EXISTING));
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return FALSE;
      }
      case ReplaceOutcome::kCannotRemoveReplaced:
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
      case ReplaceOutcome::kOtherError:
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return FALSE;
  }

  static BOOL WINAPI Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    FakeReplaceFile& self = *current_;
    if (self.moves_ == MoveRule::kAllFail ||
        (self.moves_ == MoveRule::kNewFileHeld && self.replacement_ == from)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    return MoveFileExW(from, to, flags);
  }

  static void WINAPI Pause(DWORD) {}

  static inline FakeReplaceFile* current_ = nullptr;
  std::vector<ReplaceOutcome> outcomes_;
  MoveRule moves_;
  ReplaceFileCalls previous_{};
  std::size_t replaceCalls_ = 0;
  std::wstring replacement_;
  bool alwaysGivenBackup_ = true;
};

}  // namespace tarrowin::testing_files
