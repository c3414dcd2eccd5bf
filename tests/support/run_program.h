// The end-to-end support of the tests under the name they have always used: the scratch folder,
// the program runner, file helpers and little-endian building blocks, all from the test kit.
#pragma once

#include "testkit/run_program.h"

namespace testing_support = testkit;
