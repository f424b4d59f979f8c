#pragma once
// Numbers written into texts for people. They read the same under any locale: the window applies
// the user's to the whole process, and printf would then write "3,5" where "3.5" is meant.
#include <string>

namespace quarn {

// `value` with exactly `decimals` (0 to 100) digits after a point, rounded to nearest: (3.46, 1)
// is "3.5".
std::string fixed_decimal(double value, int decimals);

}  // namespace quarn
