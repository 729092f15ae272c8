// Boost.JSON compiled from its sources: for a cross build, which has Boost's
// headers but no Boost.JSON library for its architecture, and for the
// fuzzers, which instrument the parser as well as our handlers.
#include <boost/json/src.hpp>
