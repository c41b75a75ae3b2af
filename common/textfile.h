#pragma once
// Small text files read whole: a grid file, a lattice, a spot table, a model, a band's output.

#include <string>

// The whole content of the file at `path` ("-": standard input, which is left open); false with
// errno set when it cannot be opened or read. Reads are retried when a signal breaks them.
bool readtext(const char* path, std::string& text);

// The same with the failure told: `why` = "cannot read PATH: REASON".
bool readtextfile(const char* path, std::string& text, std::string& why);
