// The walk of the directory file: every selected record's bytes are copied out of its archive
// into a file of the record's name in the current directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "extractor/archive_index.h"
#include "extractor/command_line.h"
#include "extractor/directory_record.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace korvane {

// Walks all records, prints a progress line for each selected one and the count at the end.
// Throws when the directory file cannot be read, ends inside a record, or a record's length is
// beyond what one copy may take. Archives are looked up through the run's `snapshots`.
void ExtractFiles(platform::File& directory_file, SelectionFlags flags, const std::string& root,
                  const ArchiveNameTable& table, platform::Console& console,
                  platform::FolderSnapshots& snapshots);

}  // namespace korvane
