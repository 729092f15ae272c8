// Boost.JSON compiled from its sources, so the fuzzers instrument the parser
// as well as our handlers.
#include <boost/json/src.hpp>
