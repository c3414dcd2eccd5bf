// The walk of the directory file: every selected record's bytes are copied out of its archive
// into a file of the record's name in the current directory.
#pragma once

#include <string>

#include "extractor/archive_index.h"
#include "extractor/cd_file.h"
#include "extractor/command_line.h"
#include "extractor/record_job.h"
#include "platform/console.h"
#include "platform/file.h"

namespace korvane {

// How the walk copies: on how many threads (1: serially, on the calling thread) and by which
// method. Every choice gives the same lines and files.
struct CopyPlan {
  unsigned threads = 1;
  platform::CopyMethod method = platform::CopyMethod::kBuffered;
};

// The plan for a CD at `root` on this machine: serial on optical media and with one processor,
// else a worker per processor up to eight.
CopyPlan DefaultCopyPlan(const std::string& root);

// Walks all records, prints a progress line for each selected one and the count at the end.
// Throws when the directory file cannot be read, ends inside a record, or a record's length is
// beyond what one copy may take. Archives are looked up and read on `cd`. Returns false, without
// the count, when a stop request ended the walk; no output begun and not yet reported is left
// behind then.
bool ExtractFiles(CdFile& directory_file, SelectionFlags flags, const ArchiveNameTable& table,
                  const RunInputs& inputs, platform::Console& console, const CopyPlan& plan,
                  CdSource& cd);

}  // namespace korvane
