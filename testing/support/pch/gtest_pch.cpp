// Owner of the precompiled GoogleTest header that every test target reuses.
#include <gtest/gtest.h>

TEST(PrecompiledHeader, Builds) { SUCCEED(); }
