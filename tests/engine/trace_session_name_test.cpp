// Trace session names: one per program path, recognisable by the file
// name, bounded in length, the same on every run.
#include "engine/trace_session_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tarrowin {
namespace {

TEST(TraceSessionNameTest, OnePerProgramPathSameOnEveryRun) {
  const std::u16string program = TraceSessionName(u"C:\\Tools\\Tarrowin\\tarrowin.exe");
  const std::u16string cli = TraceSessionName(u"C:\\Tools\\Tarrowin\\tarrowin-cli.exe");
  const std::u16string second = TraceSessionName(u"D:\\Tarrowin\\tarrowin.exe");
  EXPECT_EQ(program, TraceSessionName(u"C:\\Tools\\Tarrowin\\tarrowin.exe"));
  EXPECT_NE(program, cli);
  EXPECT_NE(program, second);
  EXPECT_TRUE(program.starts_with(u"Tarrowin tarrowin.exe "))
      << std::string(program.begin(), program.end());
  EXPECT_TRUE(second.starts_with(u"Tarrowin tarrowin.exe "));
  EXPECT_EQ(program.size(), std::u16string(u"Tarrowin tarrowin.exe ").size() + 16);
  // The digits are fixed for a path: a later run finds what an earlier left.
  EXPECT_EQ(TraceSessionName(u""), u"Tarrowin  CBF29CE484222325");
  // A backslash would make the lock's name a path.
  EXPECT_EQ(program.find(u'\\'), std::u16string::npos);
}

TEST(TraceSessionNameTest, LongFileNamesAreCut) {
  const std::u16string path = u"C:\\" + std::u16string(300, u'x') + u".exe";
  const std::u16string name = TraceSessionName(path);
  EXPECT_EQ(name.size(), kMaxTraceSessionName);
  EXPECT_NE(name, TraceSessionName(u"C:\\" + std::u16string(301, u'x') + u".exe"));
}

}  // namespace
}  // namespace tarrowin
