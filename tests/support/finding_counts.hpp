// What the quote judge found over a stretch of ticks, counted by kind, for
// tests that compare a stretch's findings as a whole.
#pragma once

#include <ostream>

#include "run/quote_judge.hpp"

namespace quotecheck {

struct FindingCounts {
  int frozen = 0;
  int blowouts = 0;
  int suspects = 0;
  int outliers = 0;
  int levelShifts = 0;
  int earlierStamps = 0;
  int duplicates = 0;
  int crossed = 0;
  int nonPositive = 0;

  bool operator==(const FindingCounts&) const = default;
};

inline void countFindings(FindingCounts& c, const QuoteFindings& f) {
  c.frozen += f.frozen;
  c.blowouts += f.spreadBlowout;
  c.suspects += f.jumpSuspect;
  c.outliers += f.jumpVerdict == JumpVerdict::outlier;
  c.levelShifts += f.jumpVerdict == JumpVerdict::levelShift;
  c.earlierStamps += f.earlierStamp;
  c.duplicates += f.duplicate;
  c.crossed += f.crossed;
  c.nonPositive += f.nonPositive;
}

inline std::ostream& operator<<(std::ostream& out, const FindingCounts& c) {
  return out << "{frozen " << c.frozen << ", blowouts " << c.blowouts << ", suspects " << c.suspects
             << ", outliers " << c.outliers << ", level shifts " << c.levelShifts
             << ", earlier stamps " << c.earlierStamps << ", duplicates " << c.duplicates
             << ", crossed " << c.crossed << ", non-positive " << c.nonPositive << "}";
}

}  // namespace quotecheck
