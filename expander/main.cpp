// Morlap: writes the frames and the sound of the game's movie files beside them.
#include <string_view>
#include <vector>

#include "expander/morlap.h"
#include "platform/console.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  platform::WatchStopSignals();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::Console console;
  const int status = morlap::RunReportingFailure(arguments, console);
  // Interrupted: the frames begun are whole and the sound file finished; end as the signal
  // would have.
  if (platform::StopRequested()) platform::EndByStopSignal();
  return status;
}
