// What the programs ask of the system beyond files: the requests to stop (SIGINT, SIGTERM), how
// many processors may work at once, and whether a path lies on optical media.
#pragma once

#include <string>

namespace platform {

// From here on SIGINT and SIGTERM only set a flag that the programs look at between steps, so
// that they can remove what they began before they end.
void WatchStopSignals();

// True once one of the watched signals arrived. Safe to call from any thread.
bool StopRequested();

// Ends the process by the signal that arrived, as if it had not been watched.
[[noreturn]] void EndByStopSignal();

// How many threads may usefully copy at once on this host: the processors this process may run
// on. 1 where the programs stay serial.
unsigned ProcessorsForWorkers();

// True when `path` lies on a CD or DVD (an ISO 9660 or UDF file system, a CD-ROM drive), where
// reads must stay sequential because every seek of the disc costs far more than it saves.
bool IsOpticalMedia(const std::string& path);

}  // namespace platform
