// The processor classes of a Windows system, through the one call that
// reports them, GetSystemCpuSetInformation (Windows 10 and later). The call
// is looked up at run time, so that the program still starts on older
// Windows (which then has no classes), and it is given to the reader, so
// that tests give any machine.
#pragma once

#include <windows.h>

#include "engine/processor_classes.h"

namespace tarrowin {

// GetSystemCpuSetInformation(Information, BufferLength, ReturnedLength,
// Process, Flags).
using CpuSetInformationCall = BOOL(WINAPI*)(void* information, ULONG buffer_length,
                                            ULONG* returned_length, HANDLE process, ULONG flags);

// The system's call; null where kernel32 lacks it.
CpuSetInformationCall SystemCpuSetInformationCall();

// The classes that `call` reports for the whole system; none when `call` is
// null or fails, or when every processor has the same efficiency class.
// Numbered as the process source numbers processor groups for a program in
// `own_group` (processor_groups.h), so that a class is taken from the group
// of each process.
ProcessorClasses ReadCpuSetClasses(CpuSetInformationCall call, USHORT own_group = 0);

}  // namespace tarrowin
