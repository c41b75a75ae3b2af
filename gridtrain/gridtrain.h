#pragma once
// The trainer loop of the chain: one linear two-class model per numbered training file, trained
// by LIBSVM's svm-train as a process of its own, several at a time, each model turned into its
// separating line by the model-to-line converter.

#include <cstdint>
#include <string_view>

#include "gridfile.h"

namespace gridtrain {

// What became of one numbered training file.
enum class verdict {
  trained,   // the model gave a line
  oneclass,  // the file is missing or holds one class only: a border line, nothing to train
  failed,    // svm-train ended with a non-zero status or by a signal
  noline,    // the model's line does not cross the image along its family
};

struct lineresult {
  verdict what = verdict::failed;
  gridline line{linefamily::horizontal, 0, 0, 0, 0};  // written when `what` is trained
};

// Whether the numbered training file `text` holds data lines of both classes.
bool bothclasses(std::string_view text);

// The row where the line crosses the middle column (horizontal family) or the column where it
// crosses the middle row (vertical family) of an image of `rows` x `columns` pixels; false when
// the line runs along the other family's direction and crosses nowhere.
bool position(linefamily side, double x, double y, double r, std::int32_t rows,
              std::int32_t columns, double& where);

}  // namespace gridtrain
