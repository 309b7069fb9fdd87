// tarrowin-cli's commands: show, once, run, --help and --version.
#include "tools/cli/cli_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "app/rule_settings.h"
#include "engine/affinity_rules.h"
#include "engine/cpu_limit_thread.h"
#include "engine/os_thread.h"
#include "engine/process_source.h"
#include "engine/processor_classes.h"
#include "engine/rule_match.h"
#include "tools/cli/cli_line_writer.h"
#include "tools/cli/cli_lines.h"
#include "tools/cli/cli_rules.h"
#include "tools/cli/cli_system.h"

namespace tarrowin {
namespace {

constexpr std::u16string_view kProgram = u"tarrowin-cli";
constexpr std::u16string_view kUsage =
    u"usage: tarrowin-cli show [--all] RULES | once RULES | run RULES [normal|long] | --help | "
    u"--version";

constexpr std::string_view kHelp =
    "tarrowin-cli: the Tarrowin engine without its window.\n"
    "\n"
    "  tarrowin-cli show [--all] RULES\n"
    "      changes nothing; lists every running process that an enabled rule of\n"
    "      the settings file RULES matches: PID, PATH, MASK (the processors the\n"
    "      process may use), SYSTEM (those the engine may give), RULE and NAME\n"
    "      (the rule's position in the file and its program name) and NEXT,\n"
    "      what the next pass does: leave, set MASK, random N of SYSTEM, skip\n"
    "      (the masks cannot be read) or, for a process whose threads run in\n"
    "      several Windows processor groups, spans processor groups.\n"
    "      A second rule for the same process is judged on the mask that the\n"
    "      first one leaves.\n"
    "      --all also lists the processes that no rule matches.\n"
    "      Where RULES holds a rule with a core class (CPUClass=efficiency or\n"
    "      performance), a first line \"# processor classes: ...\" gives this\n"
    "      machine's performance and efficiency cores, and a last field CLASS\n"
    "      each rule's class; such a rule draws its cores from its class alone\n"
    "      (random N of the class's processors), and from all of them on a\n"
    "      machine without classes.\n"
    "  tarrowin-cli once RULES\n"
    "      runs one pass and prints each mask it changed: PID, PATH, OLD, NEW.\n"
    "  tarrowin-cli run RULES [normal|long]\n"
    "      runs a pass every 500 ms (normal, the default) or 2000 ms (long) and\n"
    "      prints each change as once does, until Ctrl+C, SIGINT or SIGTERM.\n"
    "      On Linux SIGHUP reads RULES again; a file that no longer loads keeps\n"
    "      the rules in use. Where the system tells of each process as it\n"
    "      starts, the rules are applied to it at once, not at the next pass:\n"
    "      on Linux through the process connector (needs root or CAP_NET_ADMIN),\n"
    "      on Windows through an event trace (needs an elevated prompt). The\n"
    "      first line on standard error says which way new processes are found.\n"
    "\n"
    "RULES is read as Tarrowin reads it (also out of a .pcf archive named\n"
    "after a parent folder), and the core counts are cut to this machine's\n"
    "processors. A program name holding * or ? is a pattern: * stands for any\n"
    "run of characters, folders included, ? for one character; a pattern with\n"
    "a \\ or / is matched against the whole path, else against the file name.\n"
    "Fields are separated by tabs. Exit status: 0 on success, 1\n"
    "when the file cannot be used or an argument is wrong, 2 for a command\n"
    "line of the wrong shape.";

struct MasksRead {
  MaskRead read = MaskRead::kUnreadable;
  ProcessMasks masks;
};

MasksRead ReadMasksOf(IProcessSource& source, ProcessIdentity process) {
  MasksRead result;
  if (!source.OpenAffinity(process)) return result;
  result.read = source.ReadMasks(&result.masks);
  source.CloseAffinity();
  return result;
}

// What a pass does with a process whose masks cannot be read.
std::u16string_view UnreadText(MaskRead read) {
  return read == MaskRead::kSpansGroups ? u"spans processor groups" : u"skip";
}

// `choosable`: the processors the rule's random choice takes.
std::u16string NextText(AffinityAction action, const LimitRule& rule,
                        const ProcessorSet& choosable) {
  switch (action) {
    case AffinityAction::kLeave:
      break;
    case AffinityAction::kSetExplicitMask:
      return u"set " + MaskField(rule.CPUMask);
    case AffinityAction::kChooseCores:
      return u"random " +
             NumberField(static_cast<std::uint32_t>(ChosenCount(rule.CPUCount, choosable))) +
             u" of " + MaskField(choosable);
  }
  return u"leave";
}

// How long the change lines still queued at a stop wait for their reader.
constexpr std::chrono::milliseconds kOutputPatience{2000};

std::u16string ClassField(CoreClass core_class) {
  const std::u16string_view value = CoreClassValue(core_class);
  return value.empty() ? u"any" : std::u16string(value);
}

// The first line of a table whose rules have classes.
std::u16string ClassesLine(const ProcessorClasses& classes) {
  if (!classes.Known()) return u"# processor classes: none; rules with a class use every processor";
  std::u16string line = u"# processor classes: performance ";
  line += MaskField(classes.Performance);
  line += u", efficiency ";
  line += MaskField(classes.Efficiency);
  return line;
}

// The lowest or the highest `count` processors of `system`.
ProcessorSet LowestProcessors(const ProcessorSet& system, int count) {
  ProcessorSet chosen;
  for (int cpu = system.Next(0); cpu >= 0 && CountBits(chosen) < count;
       cpu = system.Next(cpu + 1)) {
    chosen.Add(cpu);
  }
  return chosen;
}

ProcessorSet HighestProcessors(const ProcessorSet& system, int count) {
  ProcessorSet chosen;
  for (int cpu = system.Highest(); cpu >= 0 && CountBits(chosen) < count; --cpu) {
    if (system.Has(cpu)) chosen.Add(cpu);
  }
  return chosen;
}

// What the earlier rules of a pass leave to the next rule for the same
// process: the mask it had, an explicit mask, or processors drawn at random
// from those the earlier rule could take. A draw is judged as one that is
// not the next rule's explicit mask: the outcome of all draws but one.
class EarlierRules {
 public:
  ProcessorSet MaskFor(const LimitRule& rule, const ProcessorSet& current) const {
    if (drawn_ == 0) return mask_.value_or(current);
    const ProcessorSet lowest = LowestProcessors(drawn_from_, drawn_);
    return lowest != ProcessorSet(rule.CPUMask) ? lowest : HighestProcessors(drawn_from_, drawn_);
  }

  void After(AffinityAction action, const LimitRule& rule, const ProcessorSet& choosable) {
    if (action == AffinityAction::kSetExplicitMask) {
      mask_ = rule.CPUMask;
      drawn_ = 0;
    } else if (action == AffinityAction::kChooseCores) {
      drawn_ = ChosenCount(rule.CPUCount, choosable);
      drawn_from_ = choosable;
    }
  }

 private:
  std::optional<ProcessorSet> mask_;
  int drawn_ = 0;
  ProcessorSet drawn_from_;
};

class CCli {
 public:
  CCli(const std::vector<std::u16string>& args, ICliConsole& console, const CliProcesses& processes)
      : args_(args), console_(console), processes_(processes) {}

  int Run() {
    if (args_.empty()) return Usage(u"no command given");
    const std::u16string& verb = args_[0];
    if (verb == u"--help" || verb == u"-h" || verb == u"help") {
      console_.Out(Ascii(kHelp));
      return Finish(0);
    }
    if (verb == u"--version") {
      console_.Out(Ascii("tarrowin-cli " TARROWIN_VERSION));
      return Finish(0);
    }
    if (verb == u"show") return Show();
    if (verb == u"once") return Once();
    if (verb == u"run") return RunWorker();
    return Usage(u"unknown command " + Quoted(verb));
  }

 private:
  static std::u16string Quoted(std::u16string_view text) {
    std::u16string quoted = u"\"";
    quoted += TextField(text);
    quoted += u'"';
    return quoted;
  }

  int Usage(std::u16string_view fault) {
    console_.Error(std::u16string(kProgram) + u": " + std::u16string(fault) + u"; " +
                   std::u16string(kUsage));
    return 2;
  }

  int Fail(std::u16string_view subject, std::u16string_view fault) {
    console_.Error(std::u16string(kProgram) + u": " + TextField(subject) + u": " +
                   std::u16string(fault));
    return 1;
  }

  // Output that could not be written is a failure too.
  int Finish(int status) {
    if (status == 0 && !console_.OutputOk()) {
      return Fail(u"standard output", u"cannot be written");
    }
    return status;
  }

  // The processors this process may use, as the engine sees them: the
  // count that the rules are clamped to.
  bool MeasureSystem() {
    const auto source = processes_.source();
    const MasksRead own = ReadMasksOf(*source, {CurrentProcessId(), 0});
    if (own.read != MaskRead::kRead) return false;
    system_count_ = CountBits(own.masks.System);
    return true;
  }

  int Load(const std::u16string& path) {
    if (!MeasureSystem()) return Fail(u"this process", u"cannot read its processor masks");
    std::u16string fault;
    if (!LoadRulesFile(path, system_count_, rules_, fault)) return Fail(path, fault);
    return 0;
  }

  int Show() {
    bool all = false;
    std::vector<std::u16string> files;
    for (std::size_t i = 1; i < args_.size(); ++i) {
      if (args_[i] == u"--all") {
        all = true;
      } else if (args_[i].starts_with(u"--")) {
        return Usage(u"unknown option " + Quoted(args_[i]));
      } else {
        files.push_back(args_[i]);
      }
    }
    if (files.size() != 1)
      return Usage(files.empty() ? u"no settings file given" : u"too many arguments");
    if (const int status = Load(files[0])) return status;

    // Tables of rules without classes look as they did before classes.
    const bool with_classes = std::any_of(rules_.begin(), rules_.end(), [](const LimitRule& rule) {
      return rule.CPUCount > 0 && rule.CPUClass != CoreClass::kAny;
    });
    const ProcessorClasses classes = Classes();
    const auto source = processes_.source();
    if (!source->TakeSnapshot()) return Fail(u"the running processes", u"cannot be listed");
    const auto out = [&](std::u16string line, CoreClass core_class, bool matched) {
      if (with_classes) {
        line += u'\t';
        line += matched ? ClassField(core_class) : u"-";
      }
      console_.Out(line);
    };
    std::u16string header = u"PID\tPATH\tMASK\tSYSTEM\tRULE\tNAME\tNEXT";
    if (with_classes) {
      console_.Out(ClassesLine(classes));
      header += u"\tCLASS";
    }
    console_.Out(header);
    char16_t path[CCPULimitThread::kPathCapacity];
    ProcessId id = 0;
    while (source->NextProcess(&id)) {
      ProcessIdentity process{id, source->StartTime()};
      if (source->ReadPath(process, path, std::size(path)) == 0) continue;
      path[std::size(path) - 1] = 0;
      const char16_t* file_name = FileNamePart(path);
      const std::u16string pid = NumberField(id);
      const std::u16string path_field = TextField(path);
      bool matched = false;
      EarlierRules earlier;
      for (std::size_t i = 0; i < rules_.size(); ++i) {
        const LimitRule& rule = rules_[i];
        if (!RuleAppliesTo(rule, path, file_name, *source)) continue;
        matched = true;
        const std::u16string position = NumberField(i + 1);
        const std::u16string name = TextField(rule.ProcessName);
        const MasksRead read = ReadMasksOf(*source, process);
        if (read.read != MaskRead::kRead) {
          out(Line({pid, path_field, u"-", u"-", position, name, UnreadText(read.read)}),
              rule.CPUClass, true);
          continue;
        }
        const ProcessMasks& masks = read.masks;
        const ProcessorSet choosable = ChoosableProcessors(rule.CPUClass, classes, masks.System);
        const AffinityAction action =
            ClassifyAffinity(rule.CPUCount, rule.CPUMask, earlier.MaskFor(rule, masks.Process),
                             masks.System, choosable);
        out(Line({pid, path_field, MaskField(masks.Process), MaskField(masks.System), position,
                  name, NextText(action, rule, choosable)}),
            rule.CPUClass, true);
        earlier.After(action, rule, choosable);
      }
      if (matched || !all) continue;
      if (const MasksRead read = ReadMasksOf(*source, process); read.read == MaskRead::kRead) {
        out(Line({pid, path_field, MaskField(read.masks.Process), MaskField(read.masks.System),
                  u"-", u"-", u"-"}),
            CoreClass::kAny, false);
      } else {
        out(Line({pid, path_field, u"-", u"-", u"-", u"-", u"-"}), CoreClass::kAny, false);
      }
    }
    source->CloseSnapshot();
    return Finish(0);
  }

  int Once() {
    if (args_.size() != 2)
      return Usage(args_.size() < 2 ? u"no settings file given" : u"too many arguments");
    if (const int status = Load(args_[1])) return status;
    CCPULimitThread engine(processes_.source(), os::TickCount(),
                           processes_.starts ? processes_.starts() : nullptr);
    engine.SetProcessorClasses(Classes());
    engine.SetRules(rules_);
    engine.SetChangeHandler(
        [this](const AffinityChange& change) { console_.Out(ChangeLine(change)); });
    engine.EnforcePass();
    return Finish(0);
  }

  int RunWorker() {
    if (args_.size() < 2) return Usage(u"no settings file given");
    if (args_.size() > 3) return Usage(u"too many arguments");
    std::int32_t period = CCPULimitThread::kNormalPeriod;
    if (args_.size() == 3) {
      if (args_[2] == u"long") {
        period = CCPULimitThread::kLongPeriod;
      } else if (args_[2] != u"normal") {
        return Fail(args_[2], u"not a check cycle (normal or long)");
      }
    }
    const std::u16string& path = args_[1];
    // Before the worker starts, so that its thread leaves the requests to
    // this one.
    CControlRequests requests;
    if (const int status = Load(path)) return status;
    // The worker hands its lines on: a reader who stalls holds up neither
    // its passes nor a reload or a stop. A line that cannot be written
    // stops it.
    CLineWriter changes(console_, [&requests] { requests.RequestStop(); });
    CCPULimitThread engine(processes_.source(), os::TickCount(),
                           processes_.starts ? processes_.starts() : nullptr);
    engine.SetProcessorClasses(Classes());
    engine.SetRules(rules_);
    engine.SetChangeHandler(
        [&changes](const AffinityChange& change) { changes.Add(ChangeLine(change)); });
    if (!engine.Start()) return Fail(u"the worker", u"cannot be started");
    const std::u16string every =
        u"every " + NumberField(static_cast<std::uint32_t>(period)) + u" ms";
    const StartListening& listening = engine.Listening();
    const std::u16string new_processes =
        listening.Active ? listening.Description : every + u" (" + listening.Description + u")";
    console_.Error(std::u16string(kProgram) + u": " + TextField(path) + u": " +
                   RuleCount(rules_.size()) + u", a pass " + every + u"; new processes: " +
                   new_processes + u"; " + std::u16string(CControlRequests::Help()));
    engine.SetCheckPeriod(period);  // wakes the worker: the first pass runs at once
    while (requests.Wait() == ControlRequest::kReload) Reload(path, engine);
    engine.Stop();  // finishes a pass in progress and joins the worker
    if (!changes.Finish(kOutputPatience)) return Fail(u"standard output", u"cannot be written");
    return Finish(0);
  }

  void Reload(const std::u16string& path, CCPULimitThread& engine) {
    std::vector<LimitRule> rules;
    std::u16string fault;
    if (!MeasureSystem() || !LoadRulesFile(path, system_count_, rules, fault)) {
      if (fault.empty()) fault = u"cannot be read";
      console_.Error(std::u16string(kProgram) + u": " + TextField(path) + u": " + fault +
                     u"; keeping the " + RuleCount(rules_.size()) + u" in use");
      return;
    }
    rules_ = std::move(rules);
    engine.SetRules(rules_);
    engine.Wake();  // the new rules apply at once, not after the period
    console_.Error(std::u16string(kProgram) + u": " + TextField(path) + u": reloaded, " +
                   RuleCount(rules_.size()));
  }

  ProcessorClasses Classes() const {
    return processes_.classes ? processes_.classes() : ProcessorClasses{};
  }

  static std::u16string RuleCount(std::size_t count) {
    return NumberField(count) + (count == 1 ? u" rule" : u" rules");
  }

  const std::vector<std::u16string>& args_;
  ICliConsole& console_;
  const CliProcesses& processes_;
  int system_count_ = 0;
  std::vector<LimitRule> rules_;
};

}  // namespace

int RunCli(const std::vector<std::u16string>& args, ICliConsole& console,
           const CliProcesses& processes) {
  return CCli(args, console, processes).Run();
}

}  // namespace tarrowin
