// The concurrent walk: the main thread goes through the records in catalogue order and takes
// every decision that touches the name space (opening the archive, every check), hands the
// creation of new outputs and the byte copies to a small pool, and prints each record's whole
// line as soon as it and all records before it are done. Whatever might let the order show
// waits:
//   - a new output is created by a worker only when no later lookup could see it: its name is
//     neither the media folder's nor an archive's, ignoring ASCII case (the main thread creates
//     those itself, in catalogue order). A worker that finds the name taken leaves the record
//     until every earlier one is reported; one that cannot create it counts as a failed copy;
//   - an output whose name equals (ignoring ASCII case) one still being copied, an output name
//     that is taken, an archive that was not there when the run began, and a run-wide failure all
//     wait until every earlier record is done and reported;
//   - a copy that fails for any reason cancels the records begun after it; their outputs are
//     removed (emptied existing files stay, as they would be emptied again) and from the failing
//     record on the walk goes on serially, so a full disk or a read error meets exactly the
//     state the serial walk would meet;
//   - a console that fails, and a stop request, remove every output begun and not yet reported.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "extractor/copy_pool.h"

namespace korvane {

struct ConcurrentWalk {
  ConcurrentWalk(const Walk& each_record, unsigned threads);

  const Walk& walk;
  std::uint32_t extracted = 0;
  bool serial = false;               // after a failed copy: the rest one record at a time
  std::vector<std::uint8_t> buffer;  // the main thread's copies, when serial
  std::deque<std::unique_ptr<CopyJob>> window;  // catalogue order, lines not yet printed
  std::size_t copies_limit;                     // copies handed over and not done, at most
  // The names the walk looks up on the CD, upper-cased: "MEDIA" and every archive's. An output of
  // one of these names could change what a later lookup finds, were it made out of order.
  std::unordered_set<std::string> looked_up;
  CopyPool pool;  // last: its workers are joined before the window's jobs go
};

// Handles one selected record; false after a stop request ended the walk.
bool StepRecord(ConcurrentWalk& concurrent, const DirectoryRecord& record);

// Waits for every record handed over and prints their lines; false after a stop request.
bool Settle(ConcurrentWalk& concurrent);

// Cancels and waits for every record not yet reported and removes the outputs begun for them.
void Abandon(ConcurrentWalk& concurrent, std::size_t first_abandoned = 0);

}  // namespace korvane
