#pragma once
// Moments at which a test may kill gridfind, so that what a kill leaves is tested at the moment
// chosen rather than at one the clock happens to hit: when SPOTGRID_KILL_AT names the moment,
// gridfind sends itself SIGKILL there, as a scheduler or a user's kill -9 would.

#include <string>

namespace gridfind {

void killpoint(const std::string& moment);

}  // namespace gridfind
