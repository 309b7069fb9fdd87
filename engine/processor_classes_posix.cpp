// The running Linux system's processor classes, from its sysfs.
#include "engine/processor_classes.h"
#include "engine/processor_classes_sysfs.h"

namespace tarrowin {

ProcessorClasses ReadSystemProcessorClasses() { return ReadSysfsProcessorClasses("/sys"); }

}  // namespace tarrowin
