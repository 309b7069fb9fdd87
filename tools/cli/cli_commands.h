// The commands of tarrowin-cli, apart from the system's entry function: they
// take the arguments as UTF-16 text and write through the console given.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/process_source.h"
#include "engine/process_starts.h"
#include "engine/processor_classes.h"
#include "tools/cli/cli_console.h"

namespace tarrowin {

// Where the commands find the running processes, hear of those that start
// and learn the processor classes: the system's, or a test's (without
// `starts`, the engine learns of new processes from its passes alone).
struct CliProcesses {
  std::function<std::unique_ptr<IProcessSource>()> source = MakeSystemProcessSource;
  std::function<std::unique_ptr<IProcessStarts>()> starts = MakeSystemProcessStarts;
  std::function<ProcessorClasses()> classes = ReadSystemProcessorClasses;
};

// Runs the command in `args` (without the program name) and returns the
// exit status: 0 on success; 1 after one line on standard error naming the
// file or argument at fault; 2 after one usage line for a command line of
// the wrong shape.
int RunCli(const std::vector<std::u16string>& args, ICliConsole& console,
           const CliProcesses& processes = {});

}  // namespace tarrowin
