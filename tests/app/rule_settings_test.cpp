// The rules in settings files, checked without Windows: the sections and
// bytes a save writes, and the rules a load gives, clamped against the
// system's processors.
#include "app/rule_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/files/temp_dir.h"
#include "tests/settings/document_contents.h"
#include "tests/settings/script_names.h"
#include "tests/settings/settings_fixture.h"

namespace tarrowin {
namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_settings::LongestPath;
using testing_settings::NamesInEveryScript;
using testing_settings::ScriptName;
using testing_settings::TwoRulesFile;
using testing_settings::Utf8;

// Runs every save and load through real files in a temporary directory, so each test sees the
// exact bytes that are on disk.
class RuleSettingsTest : public ::testing::Test {
 protected:
  // What saving `rules` writes, as bytes.
  std::string Saved(const std::vector<LimitRule>& rules) {
    // Fills a CSettingsDocument from the rules, saves it to out.ini with a return of 1 expected,
    // and reads the file back as raw bytes.
    CSettingsDocument document;
    RulesToSettings(rules, document);
    EXPECT_EQ(document.SaveFile(dir_.Path(u"out.ini").c_str(), nullptr, 1), 1);
    return ReadBytes(dir_.dir() / "out.ini");
  }

  // The rules that loading a file of `bytes` gives on a machine with
  // `systemCPUCount` processors.
  std::vector<LimitRule> Loaded(const std::string& bytes, int systemCPUCount = 8) {
    // Writes the bytes to in.ini, which is a different file from the one Saved writes, so
    // Loaded(Saved(...)) never reads and writes one path. LoadFile must return 1, and
    // RulesFromSettings clamps the rules against systemCPUCount.
    WriteBytes(dir_.dir() / "in.ini", bytes);
    CSettingsDocument document;
    EXPECT_EQ(document.LoadFile(dir_.Path(u"in.ini").c_str()), 1);
    return RulesFromSettings(document, systemCPUCount);
  }

  TempDir dir_;
};

// Compares against the shared TwoRulesFile, the same bytes the menu-driven save test expects.
TEST_F(RuleSettingsTest, TwoRulesAreWrittenByteForByte) {
  EXPECT_EQ(Saved({{u"notepad.exe", 1, 0x1}, {u"C:\\Program Files\\Tool\\tool.exe", 2, 0x3}}),
            TwoRulesFile());
}

// Sections are named tarrowin1, tarrowin2 and so on in list order, each with its three keys, a
// blank line and CRLF endings; the count keeps its sign (-2), and the mask is 0x plus eight
// lowercase hex digits, so 0xF is written as 0x0000000f.
TEST_F(RuleSettingsTest, SectionsFollowTheListWithSignedCountsAndEightDigitMasks) {
  EXPECT_EQ(Saved({{u"ゲーム.exe", -2, 0}, {u"b.exe", 4, 0xF}, {u"c.exe", 0, 0}}),
            "[tarrowin1]\r\n"
            "ProcessName=\x83\x51\x81\x5b\x83\x80.exe\r\n"  // code page 932
            "CPUCount=-2\r\n"
            "CPUMask=0x00000000\r\n"
            "\r\n"
            "[tarrowin2]\r\n"
            "ProcessName=b.exe\r\n"
            "CPUCount=4\r\n"
            "CPUMask=0x0000000f\r\n"
            "\r\n"
            "[tarrowin3]\r\n"
            "ProcessName=c.exe\r\n"
            "CPUCount=0\r\n"
            "CPUMask=0x00000000\r\n"
            "\r\n");
}

// An empty rule list writes zero bytes: no header and no byte-order mark.
TEST_F(RuleSettingsTest, NoRulesWriteAnEmptyFile) { EXPECT_EQ(Saved({}), ""); }

// Loaded on the default 8 processors, the rules come back unchanged, duplicate notepad.exe names
// and the zero count included; -2 with 0x3 keeps its mask because the mask has two set bits.
TEST_F(RuleSettingsTest, WhatIsSavedLoadsBack) {
  const std::vector<LimitRule> rules = {{u"notepad.exe", 1, 0x1},
                                        {u"C:\\Program Files\\ツール\\tool.exe", -2, 0x3},
                                        {u"x.exe", 0, 0},
                                        {u"notepad.exe", 8, 0}};
  EXPECT_EQ(Loaded(Saved(rules)), rules);
}

// A rule keeps its program name whole through a save and a load, in any
// script and up to the longest name the editor takes; a file that code page
// 932 cannot hold is UTF-8 behind a byte-order mark, in the same layout.
TEST_F(RuleSettingsTest, EveryNameIsSavedAndLoadedWhole) {
  std::vector<LimitRule> rules;
  // Each name is first saved alone: the byte-order mark must appear exactly when the name does not
  // fit code page 932, and the loaded list must hold just that one rule.
  for (const ScriptName& name : NamesInEveryScript()) {
    rules.push_back({name.name, 2, 0x3});
    const std::string bytes = Saved({rules.back()});
    EXPECT_EQ(bytes.starts_with("\xEF\xBB\xBF"), !name.fitsCodePage932) << name.label;
    EXPECT_EQ(Loaded(bytes), std::vector<LimitRule>{rules.back()}) << name.label;
  }
  // All names saved together in one file must load back in the same order.
  EXPECT_EQ(Loaded(Saved(rules)), rules);

  const std::u16string hangul = u"C:\\\uAC8C\uC784\\\uAC8C\uC784 \uD30C\uC77C.exe";
  // The hangul name makes the whole file UTF-8, so a single byte-order mark comes before the first
  // section, and even the katakana name is written as UTF-8; the hangul path, which contains a
  // space, is written in double quotes, while the katakana name is not.
  EXPECT_EQ(Saved({{u"\u30B2\u30FC\u30E0.exe", -2, 0}, {hangul, 2, 0x3}}),
            "\xEF\xBB\xBF[tarrowin1]\r\nProcessName=" + Utf8(u"\u30B2\u30FC\u30E0.exe") +
                "\r\nCPUCount=-2\r\nCPUMask=0x00000000\r\n\r\n"
                "[tarrowin2]\r\nProcessName=\"" +
                Utf8(hangul) + "\"\r\nCPUCount=2\r\nCPUMask=0x00000003\r\n\r\n");
}

// Longer names than the editor takes are cut on loading, as ever.
TEST_F(RuleSettingsTest, LongerNamesAreCutTo2047Units) {
  const std::u16string longest = LongestPath();
  // Three units are appended past LongestPath, and the loaded name must equal LongestPath alone,
  // so exactly the excess is dropped.
  const std::vector<LimitRule> loaded =
      Loaded("[r]\r\nProcessName=" + Utf8(longest) + "xyz\r\nCPUCount=1\r\nCPUMask=0\r\n");
  EXPECT_EQ(loaded, std::vector<LimitRule>({{longest, 1, 0}}));
}

// The example in the documentation is a file as the program writes it:
// loading and saving it again gives it back byte for byte.
TEST_F(RuleSettingsTest, ExampleFileIsWhatTheProgramWrites) {
  // The test fails rather than skips when the folder variable is unset.
  const char* folder = std::getenv("TARROWIN_TEST_DATA");
  ASSERT_NE(folder, nullptr) << "TARROWIN_TEST_DATA is not set";
  const std::string example = ReadBytes(std::filesystem::path(folder) / "tarrowin.ini");
  const std::vector<LimitRule> rules = Loaded(example);
  const std::vector<LimitRule> expected = {{u"notepad.exe", 1, 0},
                                           {u"C:\\Program Files\\Tool\\tool.exe", 2, 0x3},
                                           {u"ゲーム.exe", -2, 0}};
  EXPECT_EQ(rules, expected);
  // Saving the loaded rules must reproduce the example file byte for byte.
  EXPECT_EQ(Saved(rules), example);
}

// The class key follows the mask, only for the rules that have a class:
// the other sections are written as before, and the file reads back to the
// same rules and, saved again, to the same bytes.
TEST_F(RuleSettingsTest, ClassesAreWrittenOnlyForRulesThatHaveOne) {
  // Only the first and third rules carry a class; notepad.exe's section must have no CPUClass
  // line, and the class line comes after CPUMask.
  const std::vector<LimitRule> rules = {
      {u"backup.exe", 2, 0, CoreClass::kEfficiency},
      {u"notepad.exe", 1, 0x1},
      {u"C:\\Games\\*", -4, 0, CoreClass::kPerformance},
  };
  const std::string bytes =
      "[tarrowin1]\r\n"
      "ProcessName=backup.exe\r\n"
      "CPUCount=2\r\n"
      "CPUMask=0x00000000\r\n"
      "CPUClass=efficiency\r\n"
      "\r\n"
      "[tarrowin2]\r\n"
      "ProcessName=notepad.exe\r\n"
      "CPUCount=1\r\n"
      "CPUMask=0x00000001\r\n"
      "\r\n"
      "[tarrowin3]\r\n"
      "ProcessName=C:\\Games\\*\r\n"
      "CPUCount=-4\r\n"
      "CPUMask=0x00000000\r\n"
      "CPUClass=performance\r\n"
      "\r\n";
  EXPECT_EQ(Saved(rules), bytes);
  EXPECT_EQ(Loaded(bytes), rules);
  // A load followed by a save must give the same bytes, so the class survives a full round trip.
  EXPECT_EQ(Saved(Loaded(bytes)), bytes);
}

// Files without any CPUClass key load every rule as kAny and save back identically, so kAny never
// writes a class line.
TEST_F(RuleSettingsTest, FilesWithoutClassesRoundTripByteForByte) {
  EXPECT_EQ(Saved(Loaded(TwoRulesFile())), TwoRulesFile());
  for (const LimitRule& rule : Loaded(TwoRulesFile())) EXPECT_EQ(rule.CPUClass, CoreClass::kAny);
}

// CoreClassValue gives kAny the empty string; CoreClassOfValue accepts only the two exact
// lowercase words, and any other text, including case changes, surrounding spaces, prefixes,
// digits and the empty string, reads as kAny.
TEST(CoreClassValueTest, NamesAndReadsTheTwoClassesExactly) {
  EXPECT_EQ(CoreClassValue(CoreClass::kEfficiency), u"efficiency");
  EXPECT_EQ(CoreClassValue(CoreClass::kPerformance), u"performance");
  EXPECT_EQ(CoreClassValue(CoreClass::kAny), u"");
  EXPECT_EQ(CoreClassOfValue(u"efficiency"), CoreClass::kEfficiency);
  EXPECT_EQ(CoreClassOfValue(u"performance"), CoreClass::kPerformance);
  for (const char16_t* other : {u"", u"any", u"Efficiency", u"PERFORMANCE", u" efficiency",
                                u"efficiency ", u"efficient", u"e", u"0", u"1"}) {
    EXPECT_EQ(CoreClassOfValue(other), CoreClass::kAny);
  }
}

struct LoadCase {
  // Used as the test-name suffix.
  const char* name;
  std::string bytes;
  // The processor count passed to RulesFromSettings for clamping.
  int systemCPUCount;
  std::vector<LimitRule> rules;
};

class RuleLoadTest : public RuleSettingsTest, public ::testing::WithParamInterface<LoadCase> {};

// The class cases below show CPUClass is read only as an exact lowercase word, in any key order; a
// class does not make a rule without CPUCount and CPUMask; and on 2 processors, count 64 with mask
// 0x3 becomes 2 with mask 0 while the class is kept.
TEST_P(RuleLoadTest, GivesTheRulesOfTheFile) {
  EXPECT_EQ(Loaded(GetParam().bytes, GetParam().systemCPUCount), GetParam().rules);
}

// Worked cases on 8 processors: count 64 becomes 8 and -64 becomes -8, with the mask cleared;
// count 2 keeps mask 3 but drops 0x7, and count 0 drops 0x1. A repeated section [s] yields its
// first section twice. Sections missing a key, or with an empty CPUMask, give no rule. "many"
// reads as 0 and " 2 cores" as 2. Keys before any header still make a rule.
INSTANTIATE_TEST_SUITE_P(
    Files, RuleLoadTest,
    ::testing::Values(
        LoadCase{"FreelyNamedSections",
                 "[first]\nProcessName=a.exe\nCPUCount=1\nCPUMask=0\n"
                 "[zz]\nCPUMask=0x2\nCPUCount=1\nProcessName=b.exe\n",
                 8,
                 {{u"a.exe", 1, 0}, {u"b.exe", 1, 0x2}}},
        LoadCase{"TooManyCoresAreCutKeepingTheSign",
                 "[a]\nProcessName=a.exe\nCPUCount=64\nCPUMask=0xff\n"
                 "[b]\nProcessName=b.exe\nCPUCount=-64\nCPUMask=0\n",
                 8,
                 {{u"a.exe", 8, 0}, {u"b.exe", -8, 0}}},
        LoadCase{"MaskKeptOnlyWithTheCountsBits",
                 "[a]\nProcessName=a.exe\nCPUCount=2\nCPUMask=0x7\n"
                 "[b]\nProcessName=b.exe\nCPUCount=2\nCPUMask=3\n"
                 "[c]\nProcessName=c.exe\nCPUCount=0\nCPUMask=0x1\n",
                 8,
                 {{u"a.exe", 2, 0}, {u"b.exe", 2, 0x3}, {u"c.exe", 0, 0}}},
        LoadCase{"RepeatedSectionNameReadsTheFirstTwice",
                 "[s]\nProcessName=a.exe\nCPUCount=1\nCPUMask=0\n"
                 "[s]\nProcessName=b.exe\nCPUCount=2\nCPUMask=0\n",
                 8,
                 {{u"a.exe", 1, 0}, {u"a.exe", 1, 0}}},
        LoadCase{"RepeatedNamesAreAllKept",
                 "[a]\nProcessName=a.exe\nCPUCount=1\nCPUMask=0\n"
                 "[b]\nProcessName=A.EXE\nCPUCount=2\nCPUMask=0\n",
                 8,
                 {{u"a.exe", 1, 0}, {u"A.EXE", 2, 0}}},
        LoadCase{"EmptyNameIsLoaded",
                 "[a]\nProcessName=\"\"\nCPUCount=1\nCPUMask=0\n",
                 8,
                 {{u"", 1, 0}}},
        LoadCase{"SectionsWithoutAllThreeKeysAreSkipped",
                 "[a]\nProcessName=a.exe\nCPUCount=1\n"
                 "[b]\nCPUCount=1\nCPUMask=0\n"
                 "[c]\nProcessName=c.exe\nCPUMask=0\n"
                 "[d]\nProcessName=d.exe\nCPUCount=1\nCPUMask=\n",
                 8,
                 {}},
        LoadCase{"TextsThatAreNotNumbersReadAsZero",
                 "[a]\nProcessName=a.exe\nCPUCount=many\nCPUMask=0x3\n"
                 "[b]\nProcessName=b.exe\nCPUCount=\" 2 cores\"\nCPUMask=all\n",
                 8,
                 {{u"a.exe", 0, 0}, {u"b.exe", 2, 0}}},
        LoadCase{"KeysBeforeAnyHeaderMakeARule",
                 "ProcessName=top.exe\nCPUCount=-1\nCPUMask=0x00000004\n",
                 8,
                 {{u"top.exe", -1, 0x4}}},
        LoadCase{"CodePage932Names",
                 "[tarrowin1]\r\nProcessName=\"C:\\\x83\x51\x81\x5b\x83\x80 x\\a.exe\"\r\n"
                 "CPUCount=1\r\nCPUMask=0x00000002\r\n",
                 2,
                 {{u"C:\\ゲーム x\\a.exe", 1, 0x2}}},
        LoadCase{"Utf8WithByteOrderMark",
                 "\xEF\xBB\xBF[r]\nProcessName=ゲーム.exe\nCPUCount=3\nCPUMask=0x0b\n",
                 4,
                 {{u"ゲーム.exe", 3, 0xB}}},
        LoadCase{"MaskBit31",
                 "[r]\nProcessName=a.exe\nCPUCount=2\nCPUMask=0x80000001\n",
                 2,
                 {{u"a.exe", 2, 0x80000001}}},
        LoadCase{"EmptyFile", "", 8, {}},
        LoadCase{"ClassesReadCaseSensitively",
                 "[a]\nProcessName=a.exe\nCPUCount=2\nCPUMask=0\nCPUClass=efficiency\n"
                 "[b]\nProcessName=b.exe\nCPUCount=2\nCPUMask=0\nCPUClass=Performance\n"
                 "[c]\nProcessName=c.exe\nCPUCount=2\nCPUMask=0\nCPUClass=\n"
                 "[d]\nCPUClass=performance\nProcessName=d.exe\nCPUCount=2\nCPUMask=0\n",
                 8,
                 {{u"a.exe", 2, 0, CoreClass::kEfficiency},
                  {u"b.exe", 2, 0},
                  {u"c.exe", 2, 0},
                  {u"d.exe", 2, 0, CoreClass::kPerformance}}},
        LoadCase{"ClassAloneMakesNoRule", "[a]\nProcessName=a.exe\nCPUClass=efficiency\n", 8, {}},
        // The clamp leaves the class alone; a machine without classes keeps
        // it for one that has them.
        LoadCase{"ClassKeptThroughTheClamp",
                 "[a]\nProcessName=a.exe\nCPUCount=64\nCPUMask=0x3\nCPUClass=performance\n",
                 2,
                 {{u"a.exe", 2, 0, CoreClass::kPerformance}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarrowin
