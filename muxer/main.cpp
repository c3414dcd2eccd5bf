// morlap-mkv: writes each of the game's movies as one Matroska file.
#include <string_view>
#include <vector>

#include "muxer/morlap_mkv.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  platform::WatchStopSignals();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::Console console;
  int status = morlap_mkv::kSomeFailed;
  try {
    status = morlap_mkv::RunMorlapMkv(arguments, console);
  } catch (const std::exception& failure) {
    platform::ReportError(std::string("morlap-mkv: ") + failure.what());
  }
  // Interrupted: the movie under way left no file behind; end as the signal would have.
  if (platform::StopRequested()) platform::EndByStopSignal();
  return status;
}
