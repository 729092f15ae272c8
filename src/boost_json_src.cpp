// Boost.JSON compiled from its sources: for the fully static programs, which
// carry it (Debian has no archive of it for arm64 without its -dev package),
// and for the fuzzers, which instrument the parser as well as our handlers.
#include <boost/json/src.hpp>
