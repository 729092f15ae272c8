// Written next.
#include "stand_in_backend.hpp"
