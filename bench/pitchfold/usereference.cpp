// Puts the per-sample fold in place before main runs. Linked into a build of the unchanged
// driver, it gives the run that the production kernel is measured against.

#include "pitchfold.h"
#include "referencefold.h"

namespace {

[[maybe_unused]] const bool installed = (pitchfold::foldwith = referencefold, true);

}  // namespace
