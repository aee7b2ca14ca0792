// The fixture of the tests that save buffers to real files: a fresh
// scratch directory as the working directory (removed afterwards, with the
// working directory, HOME and umask put back), clean state, and window 0
// on a buffer of the test's making.
#pragma once

#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

class scratch_save_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Window 0 shows these lines, of this kind, under this name.
    void set_buffer(const std::vector<std::string>& lines, int kind = KIND_TEXT,
                    const char* name = "f.txt");

    std::string scratch;
    std::string old_home;
    char old_directory[4096];
    mode_t old_mask = 022;
    line_record* head = nullptr; // window 0's buffer (the window owns it)
};
