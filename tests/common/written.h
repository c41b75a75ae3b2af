#pragma once
// The bytes a writer puts through a textout.

#include <string>

#include "run.h"
#include "textout.h"

template <typename F>
std::string written(F&& fill) {
  harness::scratch s;
  textout out = textout::create(s.path("out").c_str());
  fill(out);
  out.finish();
  return s.read("out").value_or("<missing>");
}
