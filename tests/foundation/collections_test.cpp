#include "foundation/Collections.h"

#include <gtest/gtest.h>
