#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/os_file.h"
#include "settings/settings_document.h"
#include "tests/files/temp_dir.h"
#include "tests/settings/document_contents.h"
#include "tests/settings/script_names.h"
#include "tests/settings/settings_fixture.h"

namespace tarrowin {
namespace {

using testing_files::ReadBytes;
using testing_files::WriteBytes;
using testing_settings::Contents;
using testing_settings::NamesInEveryScript;
using testing_settings::ScriptName;
using testing_settings::Section;
using testing_settings::TwoRulesFile;

class SettingsWriterTest : public testing::Test {
 protected:
  std::u16string Target() const { return dir_.Path(u"out.ini"); }
  int Save(int truncate = 1, const char16_t* only = nullptr) {
    return doc_.SaveFile(Target().c_str(), only, truncate);
  }
  std::string Written() const { return ReadBytes(dir_.dir() / "out.ini"); }
  // Names in the folder: a failed save leaves no temporary file behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.dir())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing_files::TempDir dir_;
  CSettingsDocument doc_;
};

TEST_F(SettingsWriterTest, WritesTwoRulesByteForByte) {
  doc_.SetString(u"tarrowin1", u"ProcessName", u"notepad.exe");
  doc_.SetString(u"tarrowin1", u"CPUCount", u"1");
  doc_.SetString(u"tarrowin1", u"CPUMask", u"0x00000001");
  doc_.SetString(u"tarrowin2", u"ProcessName", u"C:\\Program Files\\Tool\\tool.exe");
  doc_.SetInt(u"tarrowin2", u"CPUCount", 2);
  doc_.SetString(u"tarrowin2", u"CPUMask", u"0x00000003");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), TwoRulesFile());
}

TEST_F(SettingsWriterTest, EmptyDocumentReplacesTheFileWithNothing) {
  WriteBytes(dir_.dir() / "out.ini", "old");
  doc_.AddSection(u"no keys");
  doc_.SetString(u"emptied", u"k", u"v");
  doc_.DeleteKey(u"emptied", u"k");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(Files(), std::vector<std::string>{"out.ini"});
}

struct QuoteCase {
  const char16_t* value;
  std::string line;
};

class QuotingTest : public SettingsWriterTest, public testing::WithParamInterface<QuoteCase> {};

TEST_P(QuotingTest, QuotesExactlyValuesWithBlanks) {
  doc_.SetString(u"s", u"k", GetParam().value);
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), "[s]\r\n" + GetParam().line + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Values, QuotingTest,
    testing::Values(QuoteCase{u"a b", "k=\"a b\"\r\n"}, QuoteCase{u"ab", "k=ab\r\n"},
                    QuoteCase{u"a\tb", "k=\"a\tb\"\r\n"}, QuoteCase{u" a", "k=\" a\"\r\n"},
                    QuoteCase{u"a ", "k=\"a \"\r\n"}, QuoteCase{u"a\"b", "k=a\"b\r\n"},
                    QuoteCase{u"", "k=\r\n"}, QuoteCase{u"a\nb", "k=a\r\nb\r\n"}));

TEST_F(SettingsWriterTest, WritesCodePage932WhenEverythingFitsIt) {
  // Cyrillic is in code page 932 as well.
  doc_.SetString(u"\u8A2D\u5B9A", u"\u540D\u524D", u"\u0418\u0433\u0440\u044B x");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(
      Written(),
      "[\x90\xDD\x92\xE8]\r\n\x96\xBC\x91\x4F=\"\x84\x49\x84\x73\x84\x82\x84\x8D x\"\r\n\r\n");
}

// One character that code page 932 lacks, anywhere, and the whole file is
// UTF-8 behind a byte-order mark, in the same layout: Japanese too.
TEST_F(SettingsWriterTest, WritesUtf8WithAMarkWhenACharacterDoesNotFit) {
  doc_.SetString(u"\u8A2D\u5B9A", u"\u540D\u524D", u"\u3042");
  doc_.SetString(u"s", u"k", u"\uAC00 \U0001F600");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(
      Written(),
      "\xEF\xBB\xBF[\xE8\xA8\xAD\xE5\xAE\x9A]\r\n\xE5\x90\x8D\xE5\x89\x8D=\xE3\x81\x82\r\n\r\n"
      "[s]\r\nk=\"\xEA\xB0\x80 \xF0\x9F\x98\x80\"\r\n\r\n");
  // A key name or a section name alone is enough.
  doc_.Clear();
  doc_.SetString(u"s", u"M\u00FCller", u"1");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), "\xEF\xBB\xBF[s]\r\nM\xC3\xBCller=1\r\n\r\n");
}

// Names in any script, and a value as long as the longest program name a
// rule holds, read back whole.
TEST_F(SettingsWriterTest, EveryNameReadsBackWhole) {
  for (const ScriptName& name : NamesInEveryScript()) {
    doc_.Clear();
    doc_.SetString(u"tarrowin1", u"ProcessName", name.name.c_str());
    doc_.SetString(u"tarrowin1", u"CPUCount", u"1");
    const std::vector<Section> before = Contents(doc_);
    ASSERT_EQ(Save(), 1) << name.label;
    EXPECT_EQ(Written().starts_with("\xEF\xBB\xBF"), !name.fitsCodePage932) << name.label;
    CSettingsDocument read;
    ASSERT_EQ(read.LoadFile(Target().c_str()), 1);
    EXPECT_EQ(Contents(read), before) << name.label;
  }
}

// A surrogate that is not half of a pair has no encoding: nothing is
// written, the old file stays, and nothing is left beside it.
TEST_F(SettingsWriterTest, UnpairedSurrogateFailsAndKeepsTheFile) {
  for (const char16_t* value : {u"x\xDC00", u"\xD83D", u"\xD83Dx", u"\xDE00\xD83D"}) {
    WriteBytes(dir_.dir() / "out.ini", "old");
    doc_.Clear();
    doc_.SetString(u"s", u"ok", u"\uAC00");
    doc_.SetString(u"s", u"k", value);
    EXPECT_EQ(Save(1), 0);
    EXPECT_EQ(Save(0), 0);
    EXPECT_EQ(Written(), "old");
    EXPECT_EQ(Files(), std::vector<std::string>{"out.ini"});
  }
  doc_.Clear();
  doc_.SetString(u"s", u"k", u"\xD800");
  EXPECT_EQ(doc_.SaveFile(dir_.Path(u"new.ini").c_str(), nullptr, 1), 0);
  EXPECT_EQ(doc_.SaveFile(dir_.Path(u"new.ini").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"out.ini"});
}

struct AppendCase {
  const char* name;
  std::string existing;
  const char16_t* value;
  std::string appended;  // empty: the append fails and the file stays
};

class AppendEncodingTest : public SettingsWriterTest,
                           public testing::WithParamInterface<AppendCase> {};

// Appended text takes the encoding the file is read in, so it stays one
// text; a file without a mark takes only what code page 932 holds.
TEST_P(AppendEncodingTest, AppendsInTheFilesEncoding) {
  const AppendCase& c = GetParam();
  WriteBytes(dir_.dir() / "out.ini", c.existing);
  doc_.SetString(u"s", u"k", c.value);
  EXPECT_EQ(Save(0), c.appended.empty() ? 0 : 1);
  EXPECT_EQ(Written(), c.existing + c.appended);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppendEncodingTest,
    testing::Values(AppendCase{"CodePage932", "[a]\r\n", u"\u3042", "[s]\r\nk=\x82\xA0\r\n\r\n"},
                    AppendCase{"CodePage932Refuses", "[a]\r\n", u"\uAC00", ""},
                    AppendCase{"EmptyFileTakesAMark", "", u"\uAC00",
                               "\xEF\xBB\xBF[s]\r\nk=\xEA\xB0\x80\r\n\r\n"},
                    AppendCase{"Utf8", "\xEF\xBB\xBF[a]\r\n", u"\u3042",
                               "[s]\r\nk=\xE3\x81\x82\r\n\r\n"},
                    AppendCase{"Utf16LE", std::string("\xFF\xFE[\0", 4), u"\uAC00",
                               std::string("[\0s\0]\0\r\0\n\0k\0=\0\x00\xAC\r\0\n\0\r\0\n\0", 24)},
                    AppendCase{"Utf16BE", std::string("\xFE\xFF\0[", 4), u"\uAC00",
                               std::string("\0[\0s\0]\0\r\0\n\0k\0=\xAC\x00\0\r\0\n\0\r\0\n", 24)}),
    [](const testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsWriterTest, KeysFollowTheirOrderNotTheirNames) {
  doc_.SetString(u"s", u"b", u"1");
  doc_.SetString(u"s", u"a", u"2");
  doc_.SetString(u"s", u"c", u"3");
  doc_.DeleteKey(u"s", u"a");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), "[s]\r\nb=1\r\nc=3\r\n\r\n");
}

TEST_F(SettingsWriterTest, OnlySectionAndAppending) {
  doc_.SetString(u"a", u"k", u"1");
  doc_.SetString(u"b", u"k", u"2");
  ASSERT_EQ(Save(1, u"b"), 1);
  EXPECT_EQ(Written(), "[b]\r\nk=2\r\n\r\n");
  ASSERT_EQ(Save(0, u"b"), 1);
  EXPECT_EQ(Written(), "[b]\r\nk=2\r\n\r\n[b]\r\nk=2\r\n\r\n");
  ASSERT_EQ(Save(1, u"missing"), 1);
  EXPECT_EQ(Written(), "");
  ASSERT_EQ(Save(1, u"B"), 1);  // names are case-sensitive
  EXPECT_EQ(Written(), "");
}

TEST_F(SettingsWriterTest, RepeatedRecordsAreAllWritten) {
  WriteBytes(dir_.dir() / "in.ini", "[a]\r\nk=1\r\n[a]\r\nk=2\r\n");
  ASSERT_EQ(doc_.LoadFile(dir_.Path(u"in.ini").c_str()), 1);
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), "[a]\r\nk=1\r\n\r\n[a]\r\nk=2\r\n\r\n");
}

TEST_F(SettingsWriterTest, WhatIsWrittenReadsBack) {
  doc_.SetString(u"tarrowin1", u"ProcessName", u"C:\\Program Files\\\u30C4\u30FC\u30EB\\a b.exe");
  doc_.SetString(u"tarrowin1", u"CPUCount", u"-2");
  doc_.SetString(u"tarrowin1", u"CPUMask", u"0x0000000c");
  doc_.SetString(u"\u8A2D\u5B9A \u2460", u"\uFF71\u2252", u"tab\there");
  doc_.SetString(u"", u"top", u"\u8868\\");  // 表 has 0x5C as its second byte
  const std::vector<Section> before = Contents(doc_);
  ASSERT_EQ(Save(), 1);
  CSettingsDocument read;
  ASSERT_EQ(read.LoadFile(Target().c_str()), 1);
  EXPECT_EQ(Contents(read), before);
}

TEST_F(SettingsWriterTest, LeavesOtherFilesBesideTheTargetAlone) {
  WriteBytes(dir_.dir() / "out.ini.save.tmp", "someone else's");
  doc_.SetString(u"s", u"k", u"v");
  ASSERT_EQ(Save(), 1);
  EXPECT_EQ(Written(), "[s]\r\nk=v\r\n\r\n");
  EXPECT_EQ(ReadBytes(dir_.dir() / "out.ini.save.tmp"), "someone else's");
  EXPECT_EQ(Files().size(), 2u);
}

// With every name for a side file taken by someone else's file, the target
// is written in place (or made directly), and none of those files changes.
TEST_F(SettingsWriterTest, EverySideFileNameTakenWritesInPlaceAndLeavesThemAlone) {
  std::vector<std::string> taken = {"out.ini.save.tmp"};
  for (char digit = '1'; digit <= '9'; ++digit) {
    taken.push_back(std::string("out.ini.save") + digit + ".tmp");
  }
  for (const std::string& name : taken) WriteBytes(dir_.dir() / name, "someone else's " + name);
  doc_.SetString(u"s", u"k", u"v");
  ASSERT_EQ(Save(), 1);  // no file yet: made directly
  EXPECT_EQ(Written(), "[s]\r\nk=v\r\n\r\n");
  doc_.SetString(u"s", u"k", u"w");
  ASSERT_EQ(Save(), 1);  // an existing file: written in place
  EXPECT_EQ(Written(), "[s]\r\nk=w\r\n\r\n");
  for (const std::string& name : taken) {
    EXPECT_EQ(ReadBytes(dir_.dir() / name), "someone else's " + name);
  }
  EXPECT_EQ(Files().size(), taken.size() + 1);
}

TEST_F(SettingsWriterTest, UnwritablePlacesFail) {
  doc_.SetString(u"s", u"k", u"v");
  EXPECT_EQ(doc_.SaveFile(dir_.Path(u"missing/out.ini").c_str(), nullptr, 1), 0);
  EXPECT_EQ(doc_.SaveFile(dir_.Path(u"missing/out.ini").c_str(), nullptr, 0), 0);
  std::filesystem::create_directory(dir_.dir() / "folder");
  EXPECT_EQ(doc_.SaveFile(dir_.Path(u"folder").c_str(), nullptr, 1), 0);
  EXPECT_EQ(doc_.SaveFile(nullptr, nullptr, 1), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"folder"});
}

// A name beside the target would be longer than a file name may be: the file
// is written in place instead, and nothing is left beside it.
TEST_F(SettingsWriterTest, TargetWithNoRoomForASideFileIsWrittenInPlace) {
  const std::u16string name(250, u'n');
  const std::filesystem::path file = dir_.dir() / std::filesystem::path(name);
  WriteBytes(file, "[old]\r\nkey=a longer value than the new one\r\n\r\n");
  doc_.SetString(u"s", u"k", u"v");
  ASSERT_EQ(doc_.SaveFile(dir_.Path(name).c_str(), nullptr, 1), 1);
  EXPECT_EQ(ReadBytes(file), "[s]\r\nk=v\r\n\r\n");
  EXPECT_EQ(Files().size(), 1u);
  // A new file of such a name is made directly.
  const std::u16string fresh(251, u'm');
  ASSERT_EQ(doc_.SaveFile(dir_.Path(fresh).c_str(), nullptr, 1), 1);
  EXPECT_EQ(ReadBytes(dir_.dir() / std::filesystem::path(fresh)), "[s]\r\nk=v\r\n\r\n");
  EXPECT_EQ(Files().size(), 2u);
}

// Read-only files are enforced on Windows; root ignores them on POSIX.
TEST_F(SettingsWriterTest, ReadOnlyTargetKeepsItsContent) {
  WriteBytes(dir_.dir() / "out.ini", "old");
  namespace fs = std::filesystem;
  fs::permissions(dir_.dir() / "out.ini",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const bool enforced =
      !FileHandle::Open(Target().c_str(), kGenericWrite, 0, kOpenExisting).IsValid();
  if (enforced) {
    doc_.SetString(u"s", u"k", u"v");
    EXPECT_EQ(Save(1), 0);
    EXPECT_EQ(Save(0), 0);
    EXPECT_EQ(Written(), "old");
    EXPECT_EQ(Files(), std::vector<std::string>{"out.ini"});
  }
  fs::permissions(dir_.dir() / "out.ini", fs::perms::owner_all);
  if (!enforced) GTEST_SKIP() << "read-only files are writable here";
}

// Sharing is enforced on Windows only.
TEST_F(SettingsWriterTest, TargetInUseWithoutSharingKeepsItsContent) {
  WriteBytes(dir_.dir() / "out.ini", "old");
  FileHandle holder = FileHandle::Open(Target().c_str(), kGenericRead, 0, kOpenExisting);
  ASSERT_TRUE(holder.IsValid());
  if (FileHandle::Open(Target().c_str(), kGenericWrite, kFileShareRead | kFileShareWrite,
                       kOpenExisting)
          .IsValid()) {
    GTEST_SKIP() << "no sharing modes here";
  }
  doc_.SetString(u"s", u"k", u"v");
  EXPECT_EQ(Save(1), 0);
  holder.Close();
  EXPECT_EQ(Written(), "old");
  EXPECT_EQ(Files(), std::vector<std::string>{"out.ini"});
}

}  // namespace
}  // namespace tarrowin
