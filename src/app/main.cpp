#include "console/log.hpp"

int main() {
  quotecheck::logLine("placeholder");
  return 0;
}
