// What the programs ask of the system beyond files: the requests to stop (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), how many processors may work at once, and whether a path lies on optical media.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// From here on SIGINT, SIGTERM and, where the host has them, SIGHUP and SIGQUIT only set a flag
// that the programs look at between steps, so that they can remove what they began before they
// end. One of them ignored when the process began stays ignored.
void WatchStopSignals();

// True once one of the watched signals arrived. Safe to call from any thread.
bool StopRequested();

// Ends the process by the signal that arrived, as if it had not been watched.
[[noreturn]] void EndByStopSignal();

// How many threads may usefully copy at once on this host: the processors this process may run
// on. 1 where the programs stay serial.
unsigned ProcessorsForWorkers();

// How many more files this process may open at once: the open-file limit less what is open now;
// a bound for what work alongside may hold open. Large where the host sets no such limit.
std::size_t OpenFileRoom();

// Whether a write past the file-size limit ends the process by its signal (`fatal`: as it did
// when the process began, the default action or whatever the caller set) or only fails
// (SIGXFSZ ignored, the write failing with EFBIG). A no-op where the host has no such signal.
void SetFileSizeSignal(bool fatal);

// True when `path` lies on a CD or DVD (an ISO 9660 or UDF file system, a CD-ROM drive), where
// reads must stay sequential because every seek of the disc costs far more than it saves.
bool IsOpticalMedia(const std::string& path);

struct File;
// True when the open block device `device` is an optical drive, told by its device type (on
// Linux the SCSI CD-ROM major number, or a drive that answers the CD-ROM capability request),
// never by its name: there reads stay sequential. A loop device, a disk, a partition or a USB
// stick holding an image is none.
bool IsOpticalDrive(const File& device);

}  // namespace platform
