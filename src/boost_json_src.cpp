// Boost.JSON compiled from its sources, for a cross build that has Boost's
// headers but no Boost.JSON library for its architecture.
#include <boost/json/src.hpp>
