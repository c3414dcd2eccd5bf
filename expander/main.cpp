// Morlap: writes the frames and the sound of the game's movie files beside them.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "expander/morlap.h"
#include "platform/console.h"
#include "platform/system.h"

// A failure that nothing else handles ends the run: one line on standard error, after all the
// standard output written before it, and exit status 1.
int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  platform::WatchStopSignals();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  platform::Console console;
  try {
    const int status = morlap::RunMorlap(arguments, console);
    // Interrupted: the frames begun are whole and the sound file finished; end as the signal
    // would have.
    if (platform::StopRequested()) platform::EndByStopSignal();
    return status;
  } catch (const std::exception& failure) {
    platform::ReportError(std::string("Morlap: ") + failure.what());
    return 1;
  }
}
