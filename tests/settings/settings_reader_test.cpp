/*
 * Tests the settings reader. Files written into each test's own temporary folder are loaded into a
 * CSettingsDocument and compared as ordered section lists through Contents. The cases cover line
 * ends, encodings, cutting of long lines and tokens, loads from a stream that move it back to the
 * start, failed loads that empty the document while Parse leaves it untouched, and the text
 * scanners underneath.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "settings/settings_document.h"
#include "settings/settings_text.h"
#include "tests/files/temp_dir.h"
#include "tests/settings/document_contents.h"

namespace tarrowin {
namespace {

using testing_settings::Contents;
using testing_settings::Section;
using Sections = std::vector<Section>;

class SettingsReaderTest : public testing::Test {
 protected:
  // Each call overwrites the same s.ini, expects LoadFile to report 1 and returns what doc_ then
  // holds.
  Sections Load(const std::string& bytes) {
    testing_files::WriteBytes(dir_.dir() / "s.ini", bytes);
    EXPECT_EQ(doc_.LoadFile(dir_.Path(u"s.ini").c_str()), 1);
    return Contents(doc_);
  }

  testing_files::TempDir dir_;
  CSettingsDocument doc_;
};

// The reference file, line by line as stored; only the line ends vary.
const std::vector<std::string> kExampleLines = {
    "top=yes", "[s1]", "[s2]",  "k = \"a b\"  c", "k2 = a b", "k3=\"a", "k4=\"\"", "k5=",
    "a b = c", "=c",   "//k=v", "   // note",     "/k=v",     ";k=v",   "[ a ]",   "x=1",
    "x=2",     "[a",   "y=3"};

// Traced from kExampleLines: s1 has no keys and is absent; a quoted value ends at its closing
// quote ("a b") or at the line end if unclosed ("a"); an unquoted value ends at the first blank
// ("a"); k5 with nothing after = is dropped while k4 keeps its empty quotes; "a b" as a key gives
// "a"; "//" lines are skipped but "/" and ";" are not; the repeated x keeps 2; and "[a" is
// ignored, so y stays in " a ".
const Sections kExampleDocument = {{u"", {{u"top", u"yes"}}},
                                   {u"s2",
                                    {{u"k", u"a b"},
                                     {u"k2", u"a"},
                                     {u"k3", u"a"},
                                     {u"k4", u""},
                                     {u"a", u"c"},
                                     {u"", u"c"},
                                     {u"/k", u"v"},
                                     {u";k", u"v"}}},
                                   {u" a ", {{u"x", u"2"}, {u"y", u"3"}}}};

class ExampleFileTest : public SettingsReaderTest,
                        public testing::WithParamInterface<const char*> {};

TEST_P(ExampleFileTest, ReadsAsDocumented) {
  std::string bytes;
  // The line end also follows the last line, so each style ends the file as well.
  for (const std::string& line : kExampleLines) bytes += line + GetParam();
  EXPECT_EQ(Load(bytes), kExampleDocument);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ExampleFileTest, testing::Values("\r\n", "\n", "\r"));

// The second [a] becomes a record of its own, not merged into the first.
TEST_F(SettingsReaderTest, RepeatedHeadersGiveSeparateRecords) {
  EXPECT_EQ(Load("[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n"),
            (Sections{{u"a", {{u"k", u"1"}}}, {u"b", {{u"k", u"2"}}}, {u"a", {{u"k", u"3"}}}}));
}

TEST_F(SettingsReaderTest, EmptyOrMissingFile) {
  EXPECT_EQ(Load(""), Sections{});
  doc_.SetString(u"old", u"k", u"v");
  // A failed load still clears what the document held before.
  EXPECT_EQ(doc_.LoadFile(dir_.Path(u"missing.ini").c_str()), 0);
  EXPECT_TRUE(doc_.sections().empty());
  EXPECT_EQ(doc_.LoadFile(nullptr), 0);
}

TEST_F(SettingsReaderTest, LongLineIsReadInPiecesOf4096) {
  // The second piece starts inside the value, so it is a line of its own.
  const std::string line = "k=" + std::string(4094, 'v') + "x=" + std::string(2500, 'w');
  // 2 + 4094 + 2 + 2500 = 6598; the first 4096-unit piece holds "k=" and 4094 v's, cut to 2047,
  // and the second begins with "x=".
  ASSERT_EQ(line.size(), 6598u);
  const Sections contents = Load(line + "\r\n");
  ASSERT_EQ(contents.size(), 1u);
  ASSERT_EQ(contents[0].keys.size(), 2u);
  EXPECT_EQ(contents[0].keys[0].first, u"k");
  EXPECT_EQ(contents[0].keys[0].second, std::u16string(2047, u'v'));
  EXPECT_EQ(contents[0].keys[1],
            (std::pair<std::u16string, std::u16string>{u"x", std::u16string(2047, u'w')}));
}

// The same names in every encoding the reader accepts give one document.
TEST_F(SettingsReaderTest, EncodingsGiveTheSameDocument) {
  const Sections expected = {{u"\u8A2D\u5B9A", {{u"\u540D\u524D", u"\u3042 \u3044"}}}};
  const std::u16string text = u"[\u8A2D\u5B9A]\r\n\u540D\u524D=\"\u3042 \u3044\"\r\n";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  // Each unit is split into its two bytes after the byte-order mark: low byte first for
  // little-endian, high byte first for big-endian.
  for (char16_t c : text) {
    utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    utf16be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  // These bytes carry no byte-order mark, so giving `expected` needs them to be read as code page
  // 932.
  const std::string cp932 = "[\x90\xDD\x92\xE8]\r\n\x96\xBC\x91\x4F=\"\x82\xA0 \x82\xA2\"\r\n";
  EXPECT_EQ(Load("\xEF\xBB\xBF" + testing_settings::Utf8(text)), expected);
  EXPECT_EQ(Load(utf16le), expected);
  EXPECT_EQ(Load(utf16be), expected);
  EXPECT_EQ(Load(cp932), expected);
}

// Names and keys longer than 255 units are cut to 255, values longer than
// 2047 to 2047, never splitting a surrogate pair; the rest of the line is
// read as usual.
TEST_F(SettingsReaderTest, LongTokensAreCut) {
  const std::string name(300, 'n');
  const std::string key(300, 'k');
  const std::string value(2100, 'v');
  // Four UTF-8 bytes that become one surrogate pair; the UTF-8 mark on the loaded text makes them
  // decode so.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // A pair that would end one unit past the cut.
  const std::string name_pair_at_cut = std::string(254, 'p') + emoji + "tail";
  const std::string pair_at_cut = std::string(2046, 'p') + emoji + "tail";
  const Sections contents = Load("\xEF\xBB\xBF[" + name + "]\n" + key + "=" + value + "\nq=\"" +
                                 value + " x\"\nr=" + pair_at_cut + "\nafter=1\n[" +
                                 name_pair_at_cut + "]\nw=" + std::string(300, 'v') + "\n");
  // The 254 p's plus the pair would need 256 units, so the whole pair and the tail are dropped; in
  // the same way r keeps 2046 p's, q's value stops at 2047 before " x", and w's 300 units stay
  // whole.
  const std::u16string cut_name(255, u'n');
  EXPECT_EQ(contents, (Sections{{cut_name,
                                 {{std::u16string(255, u'k'), std::u16string(2047, u'v')},
                                  {u"q", std::u16string(2047, u'v')},
                                  {u"r", std::u16string(2046, u'p')},
                                  {u"after", u"1"}}},
                                {std::u16string(254, u'p'), {{u"w", std::u16string(300, u'v')}}}}));
}

TEST_F(SettingsReaderTest, LoadFromStreamReadsTheRestAndMovesBack) {
  testing_files::WriteBytes(dir_.dir() / "s.ini", "\xEF\xBB\xBF[a]\nk=1\n");
  CFileStream stream;
  ASSERT_TRUE(
      stream.Open(dir_.Path(u"s.ini").c_str(), kGenericRead, kFileShareRead, kOpenExisting));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(doc_.LoadFromStream(&stream), 1);
    EXPECT_EQ(Contents(doc_), (Sections{{u"a", {{u"k", u"1"}}}})) << round;
    // Starting at 9 shows that Seek64 wrote the position; 0 means the load moved the stream back
    // to its start, so the second round reads the same content.
    std::uint64_t position = 9;
    ASSERT_TRUE(stream.Seek64(0, &position, kSeekCurrent));
    EXPECT_EQ(position, 0u);
  }
  stream.Close();
  // A closed stream, a null stream and a null pack all report 0.
  EXPECT_EQ(doc_.LoadFromStream(&stream), 0);
  EXPECT_EQ(doc_.LoadFromStream(nullptr), 0);
  EXPECT_EQ(doc_.LoadFromPack(nullptr, nullptr), 0);
}

// Content that cannot be read is a failed load, not an empty file: the
// document is left empty, and Parse appends nothing.
TEST_F(SettingsReaderTest, ContentThatCannotBeReadIsNotLoaded) {
  const std::filesystem::path file = dir_.dir() / "s.ini";
  testing_files::WriteBytes(file, "[a]\nk=1\n");
  // 4 GiB, grown without writing data.
  std::filesystem::resize_file(file, std::uintmax_t{1} << 32);  // too large for memory
  doc_.SetString(u"old", u"k", u"v");
  EXPECT_EQ(doc_.LoadFile(dir_.Path(u"s.ini").c_str()), 0);
  EXPECT_TRUE(doc_.sections().empty());

  // A file that shrinks after it was opened cannot be mapped.
  std::filesystem::resize_file(file, 100000);
  CFileStream stream;
  // Sharing for writing lets the size change while this handle is open.
  ASSERT_TRUE(stream.Open(dir_.Path(u"s.ini").c_str(), kGenericRead,
                          kFileShareRead | kFileShareWrite, kOpenExisting));
  std::filesystem::resize_file(file, 10);
  doc_.SetString(u"old", u"k", u"v");
  // Parse fails and leaves the earlier section, while LoadFromStream on the same stream fails and
  // empties the document.
  EXPECT_EQ(doc_.Parse(&stream), 0);
  EXPECT_EQ(Contents(doc_), (Sections{{u"old", {{u"k", u"v"}}}}));
  EXPECT_EQ(doc_.LoadFromStream(&stream), 0);
  EXPECT_TRUE(doc_.sections().empty());
}

TEST_F(SettingsReaderTest, ParseAppendsWithoutMerging) {
  testing_files::WriteBytes(dir_.dir() / "s.ini", "[a]\nk=2\n");
  doc_.SetString(u"a", u"k", u"1");
  CFileStream stream;
  ASSERT_TRUE(
      stream.Open(dir_.Path(u"s.ini").c_str(), kGenericRead, kFileShareRead, kOpenExisting));
  EXPECT_EQ(doc_.Parse(&stream), 1);
  EXPECT_EQ(Contents(doc_), (Sections{{u"a", {{u"k", u"1"}}}, {u"a", {{u"k", u"2"}}}}));
}

struct ScanCase {
  const char* name;
  const char16_t* text;
  int scanner;  // 0 CopyUntil "=", 1 NextToken "\"", 2 NextWord
  std::size_t capacity;
  std::u16string out;
  // The returned position's offset from `text`, in units.
  int rest;  // units from the text to the returned position, -1 for null
};

class TextScannerTest : public testing::TestWithParam<ScanCase> {};

TEST_P(TextScannerTest, Scans) {
  const ScanCase& c = GetParam();
  // Four extra '#' guards after `capacity` show that no scanner writes past it, terminator
  // included.
  std::vector<char16_t> out(c.capacity + 4, u'#');
  const char16_t* next = c.scanner == 0   ? CopyUntil(c.text, u"=", out.data(), c.capacity)
                         : c.scanner == 1 ? NextToken(c.text, u"\"", out.data(), c.capacity)
                                          : NextWord(c.text, out.data(), c.capacity);
  EXPECT_EQ(std::u16string(out.data()), c.out);
  EXPECT_EQ(next == nullptr ? -1 : static_cast<int>(next - c.text), c.rest);
  for (std::size_t i = c.capacity; i < out.size(); ++i) EXPECT_EQ(out[i], u'#');
}

// CopyUntilCut: capacity 4 keeps "abc" plus the terminator, and the returned position 7 is past
// the '=' at 6; in NoHalfPair the high surrogate would be the third unit, so only "ab" is kept and
// 6 is past the '=' at 5. NextToken skips leading quotes and stops past the closing one at 5;
// NextWord stops past the tab at 4; nothing left gives null.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextScannerTest,
    testing::Values(ScanCase{"CopyUntilDelimiter", u"ab=cd", 0, 16, u"ab", 3},
                    ScanCase{"CopyUntilEnd", u"abc", 0, 16, u"abc", -1},
                    ScanCase{"CopyUntilCut", u"abcdef=x", 0, 4, u"abc", 7},
                    ScanCase{"CopyUntilNoHalfPair",
                             u"ab\xD83D\xDE00"
                             u"c=",
                             0, 4, u"ab", 6},
                    ScanCase{"NextTokenSkipsLeading", u"\"\"a b\"c", 1, 16, u"a b", 6},
                    ScanCase{"NextTokenOnlyDelimiters", u"\"\"", 1, 16, u"", -1},
                    ScanCase{"NextWordStopsAtBlank", u" \tab\tc", 2, 16, u"ab", 5},
                    ScanCase{"NextWordEmpty", u"", 2, 16, u"", -1}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST(SettingsText, SkipBlanksAndLengths) {
  const char16_t* text = u" \t\r\nx y";
  // Space, tab, CR and LF are skipped; text of blanks only gives null.
  EXPECT_EQ(SkipBlanks(text), text + 4);
  EXPECT_EQ(SkipBlanks(u" \t\r\n"), nullptr);
  EXPECT_EQ(WideLength(u"\u8A2Dab"), 3u);
  // Byte length is the unit count times two: 3 units, 6 bytes.
  EXPECT_EQ(WideByteLength(u"\u8A2Dab"), 6u);
  EXPECT_EQ(WideLength(u""), 0u);
}

}  // namespace
}  // namespace tarrowin
