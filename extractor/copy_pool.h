// The workers of the concurrent walk. The main thread takes every decision about a record (its
// archive, its output name, all checks) and hands over the creation of a new output and the byte
// copy; a worker creates the output (new only), copies, closes both files and marks the job done.
// Nothing else is shared.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "extractor/record_steps.h"
#include "platform/threads.h"
#include "platform/work_queue.h"

namespace korvane {

// A selected record on its way through the concurrent walk. Until it is handed over only the main
// thread touches it; then the worker owns `archive`, `output`, `create`, `created`, `begun`,
// `created_new`, `verdict` and `failure` until it sets `done`, which both read and write under
// the queue's mutex. A worker that finds the name taken, or cannot create the output, leaves the
// archive open and copies nothing: the main thread decides what follows.
struct CopyJob {
  DirectoryRecord record;
  std::string prefix;       // the line up to its verdict
  std::string output_name;  // as created
  CdFile archive;
  platform::File output;
  bool create = false;  // the worker creates the output first
  platform::CreateStatus created = platform::CreateStatus::kCreated;  // what that creation did
  bool begun = false;           // an output was created or emptied for it
  bool created_new = false;     // that output did not exist before: removing it undoes it
  bool prefix_printed = false;  // printed before an existing file was emptied
  Verdict verdict = Verdict::kFinished;
  std::exception_ptr failure;        // a close that failed on the worker
  std::exception_ptr close_failure;  // the archive's close, when decided on the main thread
  bool done = false;
};

struct CopyPool {
  CopyPool(unsigned threads, platform::CopyMethod copy_method);
  CopyPool(const CopyPool&) = delete;
  CopyPool& operator=(const CopyPool&) = delete;
  ~CopyPool();  // lets the workers finish what was handed over, then joins them

  const platform::CopyMethod method;
  platform::WorkQueue<CopyJob> queue;
  std::size_t unfinished = 0;       // handed over, not yet done; under the queue's mutex
  std::atomic<bool> cancel{false};  // copies stop at their next slice; read without the lock
  std::vector<platform::Thread> workers;
};

void HandOver(CopyPool& pool, CopyJob& job);
// Blocks until the job is done; a job never handed over must be marked done by its owner.
void WaitFor(CopyPool& pool, const CopyJob& job);
bool IsDone(CopyPool& pool, const CopyJob& job);
// Blocks while `limit` or more jobs handed over are not yet done.
void WaitForRoom(CopyPool& pool, std::size_t limit);

}  // namespace korvane
