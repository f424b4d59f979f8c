#pragma once
// Keyring tests run only inside scripts/with-keyring, which marks its throwaway keyring.
#include <gtest/gtest.h>

#include <cstdlib>

#define REQUIRE_TEST_KEYRING()                      \
  if (std::getenv("QUARN_TEST_KEYRING") == nullptr) \
  GTEST_SKIP() << "no throwaway keyring: run through scripts/with-keyring (never the user's own)"
