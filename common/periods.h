#pragma once
// The periods of a spot grid as pitchfold prints them: four lines, the row period ("%f"), the
// row offset ("%d"), the column period ("%f") and the column offset ("%d"). A run that stops
// part way has printed the lines before the failure.

#include <cstdint>
#include <string>
#include <string_view>

#include "textout.h"

// One period line, "%f\n".
void writeperiod(textout& out, double period);
// One offset line, "%d\n".
void writeoffset(textout& out, std::int32_t offset);

struct periods {
  double rowperiod;
  std::int32_t rowoffset;
  double columnperiod;
  std::int32_t columnoffset;
};

struct periodsread {
  periods values;
  // Empty when the text holds the four lines; otherwise "line N: what is wrong" of the first bad
  // line, or what is missing.
  std::string problem;
};

// The four lines of `text`, each one word between "C" white space: a period is a finite real
// through strtod, an offset a whole number of 32 bits. Every other text is refused, a partial
// output among them.
periodsread readperiods(std::string_view text);
