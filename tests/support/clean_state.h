// Clean state for tests: every subsystem as the program starts
// (reset_all_state) and a fresh in-memory console.  Every test that touches
// editor state starts through here, so no test keeps a list of resets of
// its own and a new subsystem's reset reaches every test at once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every subsystem as the program starts, and a fresh in-memory console.
// Window buffers are not freed: a test frees the ones it made.
void reset_for_test(void);

// The texts of the messages queued on the message line, oldest first.
std::vector<std::string> queued_messages(void);

// A fixture for suites whose every test needs clean state: reset before
// each test and again after it, so nothing it leaves reaches the next.
class clean_state_test : public ::testing::Test {
protected:
    void SetUp() override { reset_for_test(); }
    void TearDown() override { reset_for_test(); }
};
