// Which rules a pass applies to a process: the enabled ones whose name is
// the process's whole path or its file name, or whose pattern fits it. The
// pass and the tools that preview it share this one test.
#pragma once

#include "engine/limit_rule.h"
#include "engine/process_source.h"

namespace tarrowin {

// True when `rule` is enabled and names the process at `path`, with letter
// case ignored the way `source` ignores it. A name is compared with the
// whole path first, then with `file_name`, its FileNamePart; a pattern
// (name_pattern.h) with a folder separator is matched against the whole
// path, one without against `file_name`.
bool RuleAppliesTo(const LimitRule& rule, const char16_t* path, const char16_t* file_name,
                   IProcessSource& source);

}  // namespace tarrowin
