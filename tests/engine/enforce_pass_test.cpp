// One enforcement pass of the engine over the scripted process source:
// matching, the decision table, several rules on one process, and the
// failures that a pass skips.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/affinity_rules.h"
#include "engine/cpu_limit_thread.h"
#include "tests/engine/fake_process_source.h"
#include "tests/engine/processor_set_print.h"
#include "tests/engine/test_sync.h"

namespace tarrowin {
namespace {

using testing::FakeProcess;
using testing::FakeProcessSource;
using testing::MaskChange;

constexpr std::uint32_t kSeed = 20240607;

class EnforcePassTest : public ::testing::Test {
 protected:
  EnforcePassTest() {
    auto source = std::make_unique<FakeProcessSource>();
    source_ = source.get();
    engine_ = std::make_unique<CCPULimitThread>(std::move(source), kSeed);
  }

  void SetRules(const std::vector<LimitRule>& rules) { engine_->SetRules(rules); }

  // Runs a pass and checks that it used the source in order and closed all.
  void Pass() {
    engine_->EnforcePass();
    EXPECT_EQ(source_->misuse, 0);
    EXPECT_FALSE(source_->snapshot_open());
    EXPECT_FALSE(source_->affinity_open());
  }

  // The generator's choices, as the engine seeded with kSeed makes them.
  CMersenneTwister reference_{kSeed};
  FakeProcessSource* source_;
  std::unique_ptr<CCPULimitThread> engine_;
};

// --- Decision table, one process and one enabled matching rule ---

enum class Outcome { kLeave, kExplicitMask, kRandomChoice };

struct DecisionCase {
  const char* name;
  ProcessorSet system, process;
  std::int32_t count;
  std::uint32_t explicit_mask;
  Outcome outcome;
};

void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

AffinityAction ActionOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kLeave:
      return AffinityAction::kLeave;
    case Outcome::kExplicitMask:
      return AffinityAction::kSetExplicitMask;
    case Outcome::kRandomChoice:
      break;
  }
  return AffinityAction::kChooseCores;
}

class DecisionTableTest : public EnforcePassTest,
                          public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTableTest, DecidesTheNewMask) {
  const DecisionCase& c = GetParam();
  source_->system_mask = c.system;
  source_->processes = {{.id = 40, .path = u"C:\\Apps\\app.exe", .mask = c.process}};
  SetRules({{u"app.exe", c.count, c.explicit_mask}});
  Pass();
  std::vector<MaskChange> expected;
  if (c.outcome == Outcome::kExplicitMask) expected = {{40, c.explicit_mask}};
  if (c.outcome == Outcome::kRandomChoice) {
    expected = {{40, ChooseCores(c.system, c.count, reference_)}};
    EXPECT_EQ(CountBits(expected[0].mask), c.count);
  }
  EXPECT_EQ(source_->changes, expected);
  EXPECT_EQ(source_->affinity_opens, std::vector<ProcessId>{40});
  // The row alone, as a preview of the pass names it.
  EXPECT_EQ(ClassifyAffinity(c.count, c.explicit_mask, c.process, c.system), ActionOf(c.outcome));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecisionTableTest,
    ::testing::Values(
        DecisionCase{"RuleCoversAllFourProcessors", 0xF, 0xF, 4, 0, Outcome::kLeave},
        DecisionCase{"RuleCoversAllEvenWithMask", 0xF, 0xF, 4, 0xF, Outcome::kLeave},
        // Only the first row leaves it: the mask names processors the
        // system lacks, so the later rows would choose both of its two.
        DecisionCase{"RuleCoversAllWithForeignMask", 0x3, 0x3, 2, 0xC, Outcome::kLeave},
        DecisionCase{"ProcessHasFewerThanAllowed", 0xFF, 0x1, 2, 0, Outcome::kLeave},
        DecisionCase{"FewerThanAllowedEvenWithMask", 0xFF, 0x10, 2, 0x3, Outcome::kLeave},
        DecisionCase{"AlreadyTheExplicitMask", 0xFF, 0x30, 2, 0x30, Outcome::kLeave},
        DecisionCase{"AlreadyThatManyProcessors", 0xFF, 0x5, 2, 0, Outcome::kLeave},
        DecisionCase{"ExplicitMaskMovesTheProcess", 0xFF, 0x30, 2, 0x3, Outcome::kExplicitMask},
        DecisionCase{"ExplicitMaskNarrows", 0xFF, 0xFF, 2, 0xC0, Outcome::kExplicitMask},
        DecisionCase{"ExplicitMaskOutsideTheSystem", 0xF, 0xF, 2, 0x30, Outcome::kRandomChoice},
        DecisionCase{"ExplicitMaskPartlyOutside", 0xF, 0xF, 2, 0x18, Outcome::kRandomChoice},
        DecisionCase{"RandomPairOfEight", 0xFF, 0xFF, 2, 0, Outcome::kRandomChoice},
        DecisionCase{"RandomFromSystemNotProcess", 0xF, 0x6, 1, 0, Outcome::kRandomChoice},
        DecisionCase{"OneOfTwoProcessors", 0x3, 0x3, 1, 0, Outcome::kRandomChoice},
        DecisionCase{"HighProcessors", 0xFFFF0000u, 0xFFFF0000u, 3, 0, Outcome::kRandomChoice},
        // 64 processors: the masks are judged whole, and a random choice may
        // take any of them.
        DecisionCase{"OnlyProcessorsAbove31", ~std::uint64_t{0}, 0xFFFFFFFF00000000u, 4, 0,
                     Outcome::kRandomChoice},
        DecisionCase{"EightAcrossBothHalves", ~std::uint64_t{0}, 0x0000000F0000000Fu, 4, 0,
                     Outcome::kRandomChoice},
        DecisionCase{"ExplicitMaskOfAWiderProcess", ~std::uint64_t{0}, 0x0000000F0000000Fu, 4, 0xF,
                     Outcome::kExplicitMask},
        DecisionCase{"FourProcessorsAbove31", ~std::uint64_t{0}, 0x0000000F00000000u, 4, 0,
                     Outcome::kLeave},
        DecisionCase{"SystemOfThirtyThree", 0x1FFFFFFFFu, 0x1FFFFFFFFu, 32, 0,
                     Outcome::kRandomChoice}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// --- Rules with a processor class ---

// A hybrid machine: performance cores 0-3, efficiency cores 4-7.
constexpr ProcessorClasses kHybrid{0x0F, 0xF0};

// Processors `first` to `last`.
ProcessorSet Range(int first, int last) {
  ProcessorSet set;
  for (int processor = first; processor <= last; ++processor) set.Add(processor);
  return set;
}

// A large one: performance threads 0-63, efficiency cores 64-79.
const ProcessorClasses kWideHybrid{Range(0, 63), Range(64, 79)};

struct ClassCase {
  const char* name;
  ProcessorClasses classes;
  ProcessorSet system, process;
  std::int32_t count;
  std::uint32_t explicit_mask;
  CoreClass core_class;
  Outcome outcome;
  // For a random choice: the processors it is drawn from and how many.
  ProcessorSet drawn_from{};
  int drawn = 0;
  // Whether the next pass leaves what this one gave. An explicit mask that
  // the system cannot take is drawn for again on every pass, as the table
  // has it without classes.
  bool kept = true;
};

class ClassDecisionTest : public EnforcePassTest,
                          public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClassDecisionTest, DrawsFromTheRulesClass) {
  const ClassCase& c = GetParam();
  engine_->SetProcessorClasses(c.classes);
  source_->system_mask = c.system;
  source_->processes = {{.id = 40, .path = u"C:\\Apps\\app.exe", .mask = c.process}};
  SetRules({{u"app.exe", c.count, c.explicit_mask, c.core_class}});
  Pass();
  std::vector<MaskChange> expected;
  if (c.outcome == Outcome::kExplicitMask) expected = {{40, c.explicit_mask}};
  if (c.outcome == Outcome::kRandomChoice) {
    expected = {{40, ChooseCores(c.drawn_from, c.drawn, reference_)}};
    EXPECT_EQ(CountBits(expected[0].mask), c.drawn);
    EXPECT_LE(c.drawn, CountBits(c.process)) << "never more processors than it had";
  }
  EXPECT_EQ(source_->changes, expected);
  const ProcessorSet choosable = ChoosableProcessors(c.core_class, c.classes, c.system);
  EXPECT_EQ(ClassifyAffinity(c.count, c.explicit_mask, c.process, c.system, choosable),
            ActionOf(c.outcome));
  source_->changes.clear();
  Pass();
  EXPECT_EQ(source_->changes.empty(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClassDecisionTest,
    ::testing::Values(
        ClassCase{"ChoiceInsideTheClass", kHybrid, 0xFF, 0xFF, 2, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0xF0, 2},
        ClassCase{"PerformanceClass", kHybrid, 0xFF, 0xFF, 2, 0, CoreClass::kPerformance,
                  Outcome::kRandomChoice, 0x0F, 2},
        ClassCase{"WrongClassRightCount", kHybrid, 0xFF, 0x03, 2, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0xF0, 2},
        ClassCase{"PartlyWrongClassRightCount", kHybrid, 0xFF, 0x11, 2, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0xF0, 2},
        ClassCase{"RightClassRightCount", kHybrid, 0xFF, 0x30, 2, 0, CoreClass::kEfficiency,
                  Outcome::kLeave},
        ClassCase{"ClassSmallerThanTheCount", kHybrid, 0xFF, 0xFF, 6, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0xF0, 4},
        ClassCase{"AlreadyOnTheWholeSmallerClass", kHybrid, 0xFF, 0xF0, 6, 0,
                  CoreClass::kEfficiency, Outcome::kLeave},
        // The rule allows all processors, but only those of its class.
        ClassCase{"CountOfTheWholeSystem", kHybrid, 0xFF, 0xFF, 8, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0xF0, 4},
        // Fewer processors than the rule allows: never widened, whatever
        // their class.
        ClassCase{"FewerThanAllowedOnTheWrongClass", kHybrid, 0xFF, 0x01, 2, 0,
                  CoreClass::kEfficiency, Outcome::kLeave},
        ClassCase{"FewerThanTheClassAllows", kHybrid, 0xFF, 0x07, 6, 0, CoreClass::kEfficiency,
                  Outcome::kLeave},
        ClassCase{"ExplicitMaskWinsOverTheClass", kHybrid, 0xFF, 0xFF, 2, 0x03,
                  CoreClass::kEfficiency, Outcome::kExplicitMask},
        ClassCase{"ExplicitMaskOutsideTheSystemFallsBackToTheClass", kHybrid, 0xFF, 0xFF, 2, 0x300,
                  CoreClass::kEfficiency, Outcome::kRandomChoice, 0xF0, 2, false},
        ClassCase{"NoClassesOnTheMachine",
                  {},
                  0xFF,
                  0xFF,
                  2,
                  0,
                  CoreClass::kEfficiency,
                  Outcome::kRandomChoice,
                  0xFF,
                  2},
        ClassCase{"NoClassesRuleOfEveryProcessor",
                  {},
                  0xFF,
                  0xFF,
                  8,
                  0,
                  CoreClass::kEfficiency,
                  Outcome::kLeave},
        ClassCase{"NoClassesWrongHalfRightCount",
                  {},
                  0xFF,
                  0x03,
                  2,
                  0,
                  CoreClass::kEfficiency,
                  Outcome::kLeave},
        ClassCase{"RuleWithoutClassOnAHybridMachine", kHybrid, 0xFF, 0xFF, 2, 0, CoreClass::kAny,
                  Outcome::kRandomChoice, 0xFF, 2},
        ClassCase{"RuleWithoutClassRightCountAnyProcessors", kHybrid, 0xFF, 0x03, 2, 0,
                  CoreClass::kAny, Outcome::kLeave},
        // None of the class is in the system the process may be given.
        ClassCase{"ClassAbsentFromTheSystem", kHybrid, 0x0F, 0x0F, 2, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0x0F, 2},
        ClassCase{"PartOfTheClassInTheSystem", kHybrid, 0x3F, 0x3F, 4, 0, CoreClass::kEfficiency,
                  Outcome::kRandomChoice, 0x30, 2},
        ClassCase{"WideMachineChoiceAboveTheFirst64", kWideHybrid, Range(0, 79), Range(0, 79), 4, 0,
                  CoreClass::kEfficiency, Outcome::kRandomChoice, Range(64, 79), 4},
        ClassCase{"WideMachineWrongClassRightCount", kWideHybrid, Range(0, 79), Range(60, 63), 4, 0,
                  CoreClass::kEfficiency, Outcome::kRandomChoice, Range(64, 79), 4},
        ClassCase{"WideMachineRightClassRightCount", kWideHybrid, Range(0, 79), Range(70, 73), 4, 0,
                  CoreClass::kEfficiency, Outcome::kLeave}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

// --- Matching a rule's name against a process's path ---

struct MatchCase {
  const char* name;
  std::u16string path, rule_name;
  bool matches;
};

class MatchTest : public EnforcePassTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTest, ComparesTheWholePathThenTheFileName) {
  const MatchCase& c = GetParam();
  source_->processes = {{.id = 7, .path = c.path, .mask = 0xFF}};
  SetRules({{c.rule_name, 2, 0x3}});
  Pass();
  EXPECT_EQ(source_->MaskOf(7), c.matches ? 0x3u : 0xFFu);
  // A rule that does not match never opens the process for its affinity.
  EXPECT_EQ(source_->affinity_opens.size(), c.matches ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MatchTest,
    ::testing::Values(
        MatchCase{"BareName", u"C:\\Windows\\notepad.exe", u"notepad.exe", true},
        MatchCase{"BareNameOtherCase", u"C:\\Windows\\notepad.exe", u"NotePad.EXE", true},
        MatchCase{"BareNameAnyFolder", u"D:\\x\\y\\z\\notepad.exe", u"notepad.exe", true},
        MatchCase{"FullPathOtherCase", u"C:\\Windows\\notepad.exe", u"c:\\WINDOWS\\Notepad.exe",
                  true},
        MatchCase{"FullPathOtherFolder", u"C:\\Windows\\notepad.exe", u"C:\\Tools\\notepad.exe",
                  false},
        MatchCase{"PartialPath", u"C:\\Windows\\notepad.exe", u"Windows\\notepad.exe", false},
        MatchCase{"NamePrefix", u"C:\\Windows\\notepad.exe", u"notepad", false},
        MatchCase{"ForwardSlashes", u"C:/Tools/build.exe", u"build.exe", true},
        MatchCase{"MixedSeparators", u"C:\\Tools/bin\\build.exe", u"BUILD.EXE", true},
        MatchCase{"LinuxPath", u"/usr/bin/sleep", u"sleep", true},
        MatchCase{"PathWithoutSeparator", u"tool.exe", u"tool.exe", true},
        MatchCase{"JapaneseName", u"C:\\ツール\\設定.exe", u"設定.EXE", true},
        MatchCase{"FullWidthLetters", u"C:\\ａｐｐ.exe", u"ＡＰＰ.exe", true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// Patterns: a name holding `*` or `?`. One with a folder separator is
// matched against the whole path, one without against the file name.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchTest,
    ::testing::Values(
        MatchCase{"FolderPattern", u"D:\\Games\\Lib\\x\\game.exe", u"D:\\Games\\*", true},
        MatchCase{"FolderPatternOtherFolder", u"D:\\Tools\\game.exe", u"D:\\Games\\*", false},
        MatchCase{"FolderPatternOtherCase", u"d:\\games\\lib\\GAME.EXE", u"D:\\Games\\*.exe", true},
        MatchCase{"FolderPatternNeedsTheWholePath", u"D:\\Games\\game.exe", u"Games\\*", false},
        MatchCase{"StarCrossesFolders", u"C:\\a\\b\\c\\tool.exe", u"C:\\*\\tool.exe", true},
        MatchCase{"FolderInTheMiddle", u"E:\\x\\steamapps\\common\\g.exe", u"*\\steamapps\\*",
                  true},
        MatchCase{"SlashPatternBackslashPath", u"C:\\Build\\cl.exe", u"C:/Build/*", true},
        MatchCase{"BackslashPatternSlashPath", u"/opt/build/cc1plus", u"\\opt\\build\\*", true},
        MatchCase{"LinuxFolderPattern", u"/usr/lib/jvm/bin/java", u"/usr/lib/*/java", true},
        MatchCase{"FileNamePrefix", u"C:\\Apps\\buildtool64.exe", u"build*", true},
        MatchCase{"FileNamePrefixOtherCase", u"C:\\Apps\\BuildTool.exe", u"build*.EXE", true},
        MatchCase{"FileNameOnlyNotFolders", u"C:\\build\\tool.exe", u"build*", false},
        MatchCase{"FileNameSuffix", u"C:\\x\\compile-worker.exe", u"*-worker.exe", true},
        MatchCase{"QuestionMarkIsOneCharacter", u"C:\\x\\app1.exe", u"app?.exe", true},
        MatchCase{"QuestionMarkNotTwo", u"C:\\x\\app12.exe", u"app?.exe", false},
        MatchCase{"QuestionMarkNotNone", u"C:\\x\\app.exe", u"app?.exe", false},
        MatchCase{"QuestionMarkJapanese", u"C:\\ツール\\設定.exe", u"?定.EXE", true},
        MatchCase{"StarAlone", u"C:\\x\\anything.exe", u"*", true},
        MatchCase{"PatternMustFitToTheEnd", u"C:\\x\\tool.exe.bak", u"tool*.exe", false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// --- Passes ---

TEST_F(EnforcePassTest, PatternsAreMatchedOncePerProcessForEachRuleList) {
  source_->processes = {{.id = 1, .path = u"C:\\Games\\a.exe", .mask = 0xFF, .start_time = 10},
                        {.id = 2, .path = u"C:\\Games\\b.exe", .mask = 0xFF, .start_time = 20},
                        {.id = 3, .path = u"C:\\Tools\\c.exe", .mask = 0xFF, .start_time = 30}};
  SetRules({{u"C:\\Games\\*", 2, 0x3}, {u"c.exe", 1, 0x4}});
  for (int pass = 0; pass < 4; ++pass) Pass();
  // The pattern and each path folded once; the literal name never.
  EXPECT_EQ(source_->name_folds, 6);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{1, 0x3}, {2, 0x3}, {3, 0x4}}));
  SetRules({{u"C:\\Games\\*", 2, 0x3}, {u"c.exe", 1, 0x4}});
  Pass();
  EXPECT_EQ(source_->name_folds, 12);
}

TEST_F(EnforcePassTest, RandomChoiceIsKeptOnTheNextPass) {
  source_->processes = {{.id = 5, .path = u"C:\\a.exe", .mask = 0xFF}};
  SetRules({{u"a.exe", 2, 0}});
  Pass();
  const ProcessorSet chosen = ChooseCores(0xFF, 2, reference_);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{5, chosen}}));
  Pass();
  EXPECT_EQ(source_->changes.size(), 1u);
  EXPECT_EQ(source_->affinity_opens.size(), 2u);
}

TEST_F(EnforcePassTest, GeneratorSequenceRunsOnAcrossPasses) {
  source_->processes = {{.id = 1, .path = u"C:\\a.exe", .mask = 0xFF},
                        {.id = 2, .path = u"C:\\b.exe", .mask = 0xFF}};
  SetRules({{u"a.exe", 3, 0}, {u"b.exe", 2, 0}});
  Pass();
  source_->Find(1)->mask = 0xFF;  // something widened both again
  source_->Find(2)->mask = 0xFF;
  Pass();
  std::vector<MaskChange> expected;
  for (int pass = 0; pass < 2; ++pass) {
    expected.push_back({1, ChooseCores(0xFF, 3, reference_)});
    expected.push_back({2, ChooseCores(0xFF, 2, reference_)});
  }
  EXPECT_EQ(source_->changes, expected);
}

TEST_F(EnforcePassTest, EveryMatchingRuleAppliesInListOrder) {
  source_->processes = {{.id = 9, .path = u"C:\\Apps\\app.exe", .mask = 0xFF}};
  SetRules({{u"app.exe", 4, 0}, {u"C:\\Apps\\app.exe", 2, 0}});
  Pass();
  const ProcessorSet four = ChooseCores(0xFF, 4, reference_);
  const ProcessorSet two = ChooseCores(0xFF, 2, reference_);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{9, four}, {9, two}}));
  EXPECT_EQ(source_->MaskOf(9), two);
}

TEST_F(EnforcePassTest, LaterRuleSeesTheMaskTheEarlierOneSet) {
  // The second rule finds the process on the two processors of the first
  // one's explicit mask and leaves it there.
  source_->processes = {{.id = 9, .path = u"C:\\Apps\\app.exe", .mask = 0xFF}};
  SetRules({{u"app.exe", 2, 0x3}, {u"APP.EXE", 2, 0}});
  Pass();
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{9, 0x3}}));
  EXPECT_EQ(source_->affinity_opens, (std::vector<ProcessId>{9, 9}));
}

TEST_F(EnforcePassTest, DisabledRulesNeverOpenTheProcess) {
  source_->processes = {{.id = 3, .path = u"C:\\a.exe", .mask = 0xFF}};
  SetRules({{u"a.exe", 0, 0x3}, {u"a.exe", -2, 0}, {u"C:\\a.exe", -1, 0x1}});
  Pass();
  EXPECT_TRUE(source_->affinity_opens.empty());
  EXPECT_TRUE(source_->changes.empty());
}

TEST_F(EnforcePassTest, EmptyRuleListChangesNothing) {
  source_->processes = {{.id = 3, .path = u"C:\\a.exe", .mask = 0xFF}};
  SetRules({{u"a.exe", 1, 0}});
  SetRules({});
  Pass();
  EXPECT_TRUE(source_->affinity_opens.empty());
  EXPECT_EQ(source_->MaskOf(3), 0xFFu);
}

TEST_F(EnforcePassTest, FailingStepsSkipOnlyTheirProcessOrRule) {
  source_->processes = {
      {.id = 1, .path = u"C:\\a.exe", .mask = 0xFF, .path_readable = false},
      {.id = 2, .path = u"", .mask = 0xFF},  // a path of length 0
      {.id = 3, .path = u"C:\\a.exe", .mask = 0xFF, .affinity_allowed = false},
      {.id = 4, .path = u"C:\\a.exe", .mask = 0xFF, .masks_readable = false},
      {.id = 5, .path = u"C:\\a.exe", .mask = 0xFF},
  };
  SetRules({{u"a.exe", 2, 0x3}, {u"C:\\A.EXE", 1, 0x4}});
  Pass();
  // Processes 1 and 2 are never opened; 3 and 4 are opened once per rule;
  // 5 is narrowed by the first rule and then by the second.
  EXPECT_EQ(source_->affinity_opens, (std::vector<ProcessId>{3, 3, 4, 4, 5, 5}));
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{5, 0x3}, {5, 0x4}}));
  EXPECT_EQ(source_->path_reads, 5);
}

TEST_F(EnforcePassTest, AProcessSpanningProcessorGroupsIsLeftAlone) {
  source_->processes = {{.id = 6, .path = u"C:\\a.exe", .mask = 0xFF, .spans_groups = true},
                        {.id = 7, .path = u"C:\\a.exe", .mask = 0xFF}};
  SetRules({{u"a.exe", 2, 0x3}, {u"a.exe", 1, 0}});
  Pass();
  EXPECT_EQ(source_->changes,
            (std::vector<MaskChange>{{7, 0x3}, {7, ChooseCores(0xFF, 1, reference_)}}));
}

TEST_F(EnforcePassTest, FailedSnapshotEndsThePass) {
  source_->processes = {{.id = 1, .path = u"C:\\a.exe", .mask = 0xFF}};
  source_->snapshot_fails = true;
  SetRules({{u"a.exe", 1, 0}});
  Pass();
  EXPECT_EQ(source_->path_reads, 0);
  EXPECT_EQ(source_->passes_ended.load(), 0);
}

TEST_F(EnforcePassTest, PathsAreCutToTheBuffer) {
  // The buffer holds 2047 units and the terminator: a path of that length
  // matches, one unit more loses the last letter of the file name.
  const std::size_t room = CCPULimitThread::kPathCapacity - 1;
  const std::u16string name = u"\\app.exe";
  const std::u16string fits = std::u16string(room - name.size(), u'd') + name;
  const std::u16string cut = u"d" + fits;
  source_->processes = {{.id = 1, .path = fits, .mask = 0xFF},
                        {.id = 2, .path = cut, .mask = 0xFF}};
  SetRules({{u"app.exe", 1, 0x1}, {u"app.ex", 1, 0x2}});
  Pass();
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{1, 0x1}, {2, 0x2}}));
}

// --- Paths kept from one pass to the next ---

TEST_F(EnforcePassTest, EachPathIsReadOnceWhileTheMasksAreReadEveryPass) {
  source_->processes = {{.id = 1, .path = u"C:\\a.exe", .mask = 0xFF, .start_time = 10},
                        {.id = 2, .path = u"C:\\b.exe", .mask = 0xFF, .start_time = 20},
                        {.id = 3, .path = u"C:\\c.exe", .mask = 0xFF, .start_time = 30}};
  SetRules({{u"a.exe", 2, 0x3}, {u"C:\\B.EXE", 1, 0}});
  for (int pass = 0; pass < 5; ++pass) Pass();
  EXPECT_EQ(source_->path_reads, 3);
  EXPECT_EQ(source_->affinity_opens.size(), 10u);
  EXPECT_EQ(source_->changes,
            (std::vector<MaskChange>{{1, 0x3}, {2, ChooseCores(0xFF, 1, reference_)}}));
}

TEST_F(EnforcePassTest, AReusedIdWithANewStartTimeReadsTheNewPath) {
  source_->processes = {{.id = 7, .path = u"C:\\old.exe", .mask = 0xFF, .start_time = 100}};
  SetRules({{u"old.exe", 2, 0x3}, {u"new.exe", 1, 0x4}});
  Pass();
  // The process ends and a new one gets its id.
  source_->processes = {{.id = 7, .path = u"C:\\new.exe", .mask = 0xFF, .start_time = 250}};
  Pass();
  Pass();
  EXPECT_EQ(source_->path_reads, 2);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{7, 0x3}, {7, 0x4}}));
  EXPECT_EQ(source_->MaskOf(7), 0x4u);
}

TEST_F(EnforcePassTest, APathThatCouldNotBeReadIsTriedAgain) {
  source_->processes = {
      {.id = 4, .path = u"C:\\a.exe", .mask = 0xFF, .path_readable = false, .start_time = 9},
      {.id = 5, .path = u"", .mask = 0xFF, .start_time = 9}};
  SetRules({{u"a.exe", 2, 0x3}});
  Pass();
  EXPECT_TRUE(source_->affinity_opens.empty());
  // Both have started far enough to show their paths.
  source_->Find(4)->path_readable = true;
  source_->Find(5)->path = u"C:\\a.exe";
  Pass();
  Pass();
  EXPECT_EQ(source_->path_reads, 4);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{4, 0x3}, {5, 0x3}}));
}

TEST_F(EnforcePassTest, AProcessWidenedAgainIsNarrowedAgain) {
  source_->processes = {{.id = 5, .path = u"C:\\a.exe", .mask = 0xFF, .start_time = 3}};
  SetRules({{u"a.exe", 2, 0}});
  Pass();
  const ProcessorSet first = ChooseCores(0xFF, 2, reference_);
  source_->Find(5)->mask = 0xFF;  // something widened it
  Pass();
  const ProcessorSet second = ChooseCores(0xFF, 2, reference_);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{5, first}, {5, second}}));
  EXPECT_EQ(source_->path_reads, 1);
}

TEST_F(EnforcePassTest, ARuleAddedLaterAppliesToAProcessSeenBefore) {
  source_->processes = {{.id = 5, .path = u"C:\\Apps\\a.exe", .mask = 0xFF, .start_time = 3},
                        {.id = 6, .path = u"C:\\b.exe", .mask = 0xFF, .start_time = 4}};
  SetRules({{u"b.exe", 1, 0x1}});
  Pass();
  SetRules({{u"b.exe", 1, 0x1}, {u"C:\\apps\\A.exe", 2, 0x6}});
  Pass();
  // Disabling a rule ends its effect on processes seen before, too.
  source_->Find(5)->mask = 0xFF;
  SetRules({{u"b.exe", 1, 0x1}, {u"C:\\apps\\A.exe", -2, 0x6}});
  Pass();
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{6, 0x1}, {5, 0x6}}));
  EXPECT_EQ(source_->MaskOf(5), 0xFFu);
  EXPECT_EQ(source_->path_reads, 2);
}

TEST_F(EnforcePassTest, ReorderedRulesApplyInTheirNewOrder) {
  source_->processes = {{.id = 9, .path = u"C:\\Apps\\app.exe", .mask = 0xFF, .start_time = 6}};
  SetRules({{u"app.exe", 4, 0x0F}, {u"C:\\Apps\\app.exe", 2, 0x3}});
  Pass();
  source_->Find(9)->mask = 0xFF;
  SetRules({{u"C:\\Apps\\app.exe", 2, 0x3}, {u"app.exe", 4, 0x0F}});
  Pass();
  // The two-processor rule now comes first; the other finds fewer
  // processors than it allows.
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{9, 0x0F}, {9, 0x3}, {9, 0x3}}));
  EXPECT_EQ(source_->affinity_opens.size(), 4u);
}

TEST_F(EnforcePassTest, AProcessThatLeftTheListIsForgotten) {
  // Gone from one snapshot: the same id and start time later is read anew.
  const FakeProcess process{.id = 8, .path = u"C:\\a.exe", .mask = 0xFF, .start_time = 2};
  source_->processes = {process};
  Pass();
  source_->processes = {};
  Pass();
  source_->processes = {process};
  Pass();
  EXPECT_EQ(source_->path_reads, 2);
}

TEST_F(EnforcePassTest, WithoutAStartTimeEveryPassReadsThePath) {
  source_->processes = {{.id = 5, .path = u"C:\\a.exe", .mask = 0xFF, .start_time = 0}};
  SetRules({{u"a.exe", 2, 0x3}});
  Pass();
  // The same id now runs another program, as after an exec.
  source_->Find(5)->path = u"C:\\b.exe";
  source_->Find(5)->mask = 0xFF;
  Pass();
  EXPECT_EQ(source_->path_reads, 2);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{5, 0x3}}));
}

struct ReportedChange {
  ProcessId process;
  std::u16string path;
  ProcessorSet old_mask, new_mask;
  bool operator==(const ReportedChange&) const = default;
};

// --- Processes kept within a cpuset (a Linux container) ---

class CpusetPassTest : public EnforcePassTest {
 protected:
  // A system of 16 processors; the process's container has 8 to 15.
  CpusetPassTest() {
    source_->system_mask = Range(0, 15);
    source_->processes = {
        {.id = 3, .path = u"/usr/bin/app", .mask = container_, .cpuset = container_}};
  }
  const ProcessorSet container_ = Range(8, 15);
};

TEST_F(CpusetPassTest, TheRandomChoiceDrawsFromTheProcesssCpuset) {
  SetRules({{u"app", 4, 0}});
  Pass();
  const ProcessorSet chosen = ChooseCores(container_, 4, reference_);
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{3, chosen}}));
  EXPECT_EQ(CountBits(source_->MaskOf(3)), 4);
}

TEST_F(CpusetPassTest, AnExplicitMaskOutsideTheCpusetFallsBackToTheRandomChoice) {
  SetRules({{u"app", 4, 0xF}});
  Pass();
  EXPECT_EQ(source_->changes,
            (std::vector<MaskChange>{{3, ChooseCores(container_, 4, reference_)}}));
}

TEST_F(CpusetPassTest, TheMaskInForceIsReported) {
  // A cpuset that cannot be read: the mask is judged against the system,
  // and the kernel keeps what lies within the cpuset.
  source_->Find(3)->cpuset_readable = false;
  SetRules({{u"app", 2, 0x180}});
  std::vector<ReportedChange> reported;
  engine_->SetChangeHandler([&](const AffinityChange& change) {
    reported.push_back(
        {change.Process, std::u16string(change.Path), change.OldMask, change.NewMask});
  });
  Pass();
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{3, 0x180}}));
  EXPECT_EQ(reported, (std::vector<ReportedChange>{{3, u"/usr/bin/app", container_, 0x100}}));
}

// --- The process narrowed is the one judged ---

TEST_F(EnforcePassTest, ALaterProcessGivenTheIdIsNeverNarrowedInItsPlace) {
  // Between the reading of its path and the opening of its affinity, the
  // process ends and its id passes to another program.
  source_->processes = {{.id = 7, .path = u"C:\\a.exe", .mask = 0xFF, .start_time = 1}};
  SetRules({{u"a.exe", 2, 0x3}});
  source_->on_open_affinity = [&] {
    *source_->Find(7) = {.id = 7, .path = u"C:\\b.exe", .mask = 0xFF, .start_time = 2};
  };
  Pass();
  EXPECT_EQ(source_->affinity_opens, std::vector<ProcessId>{7});
  EXPECT_TRUE(source_->changes.empty());
  EXPECT_EQ(source_->MaskOf(7), 0xFFu);
}

// --- What a pass tells the caller ---

TEST_F(EnforcePassTest, ReportsWholeMasks) {
  // Eight processors, four of them above 31, narrowed to the explicit four.
  source_->system_mask = ~std::uint64_t{0};
  source_->processes = {{.id = 3, .path = u"C:\\app.exe", .mask = 0x0000000F0000000Fu}};
  SetRules({{u"app.exe", 4, 0xF}});
  std::vector<ReportedChange> reported;
  engine_->SetChangeHandler([&](const AffinityChange& change) {
    reported.push_back(
        {change.Process, std::u16string(change.Path), change.OldMask, change.NewMask});
  });
  Pass();
  EXPECT_EQ(reported,
            (std::vector<ReportedChange>{{3, u"C:\\app.exe", 0x0000000F0000000Fu, 0xFu}}));
}

TEST_F(EnforcePassTest, ChangesAreToldWithTheRulesReleased) {
  // A handler that cannot deliver its line (a full pipe, a paused terminal)
  // holds up the pass that tells it, never the user interface's SetRules.
  source_->processes = {{.id = 9, .path = u"C:\\app.exe", .mask = 0xFF}};
  SetRules({{u"app.exe", 2, 0x3}});
  testing::Flag in_handler, release;
  engine_->SetChangeHandler([&](const AffinityChange&) {
    in_handler.Raise();
    release.Wait(2 * testing::kPatience);  // longer than the test waits for SetRules
  });
  std::thread pass([&] { engine_->EnforcePass(); });
  ASSERT_TRUE(in_handler.Wait());
  std::atomic<bool> replaced{false};
  std::thread user_interface([&] {
    engine_->SetRules(std::vector<LimitRule>{{u"app.exe", 1, 0x1}});
    replaced = true;
  });
  EXPECT_TRUE(testing::PollUntil([&] { return replaced.load(); }));
  release.Raise();
  user_interface.join();
  pass.join();
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{9, 0x3}}));
}

TEST_F(EnforcePassTest, ReportsEveryMaskItSetInOrder) {
  source_->processes = {{.id = 9, .path = u"C:\\Apps\\app.exe", .mask = 0xFF},
                        {.id = 4, .path = u"C:\\b.exe", .mask = 0x3},
                        {.id = 6, .path = u"D:\\app.exe", .mask = 0xF0, .mask_settable = false}};
  SetRules({{u"app.exe", 4, 0x0F}, {u"C:\\Apps\\app.exe", 2, 0x3}, {u"b.exe", 2, 0}});
  std::vector<ReportedChange> reported;
  engine_->SetChangeHandler([&](const AffinityChange& change) {
    reported.push_back(
        {change.Process, std::u16string(change.Path), change.OldMask, change.NewMask});
  });
  Pass();
  // Process 4 is left alone; the mask of process 6 could not be set, so it
  // is tried but not reported.
  EXPECT_EQ(reported, (std::vector<ReportedChange>{{9, u"C:\\Apps\\app.exe", 0xFF, 0x0F},
                                                   {9, u"C:\\Apps\\app.exe", 0x0F, 0x3}}));
  EXPECT_EQ(source_->changes, (std::vector<MaskChange>{{9, 0x0F}, {9, 0x3}, {6, 0x0F}}));

  // The failed one is tried again on the next pass; an empty handler ends
  // the reports.
  engine_->SetChangeHandler({});
  Pass();
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_EQ(source_->changes.back(), (MaskChange{6, 0x0F}));
}

}  // namespace
}  // namespace tarrowin
