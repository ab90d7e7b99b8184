#pragma once
// Questions about the machine and the run. The mode queries read their settings
// (KELVODIAGSFACTORY, KELVODIAGSCD, KELVODIAGSREMOTE = "1") at every call.

#include <cstdint>
#include <string>

bool dvmIsFactory();
bool dvmIsDiagsCD();
bool dvmIsRunningHARL_RemoteTerminal();

// This machine's resources as an XML document: <hwResources> with <processors> (counts and
// model, read once) and <memory> (read at each call).
std::string dvmGetHWResourceInfo();

int dvmGetCurrentCPU();
// The processors the process may use now (bit n for processor n): its cpuset's online
// processors, however its threads are bound, read at every call.
std::uint64_t dvmGetCpuAvailMask();
// Binds the calling thread to the processors of mask; false when the system refuses.
bool dvmSetTaskAffinity(std::uint64_t mask);
