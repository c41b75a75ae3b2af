/*
 * Compares the caller's moment with SPOTGRID_KILL_AT and simply returns when it is unset or
 * different.
 */
#include "killpoint.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace gridfind {

void killpoint(const std::string& moment) {
  const char* chosen = std::getenv("SPOTGRID_KILL_AT");
  if (chosen != nullptr && moment == chosen) ::kill(::getpid(), SIGKILL);
}

}  // namespace gridfind
