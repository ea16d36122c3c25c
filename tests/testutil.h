// Helpers shared by the tests: fixtures are a few lines of text written to a private temporary folder.
#pragma once

#include <string>

// A new empty folder under the system's temporary directory, removed at the end of the test program.
std::string testdir();

// Writes text to dir/name, exactly as given, and returns the path.
std::string testfile(const std::string& dir, const std::string& name, const std::string& text);

// The whole content of a file, or "" when it cannot be read.
std::string readfile(const std::string& path);
