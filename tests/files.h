// File helpers that need no test framework, shared by the tests and the fuzz targets.
#pragma once

#include <string>

// The whole content of a file, or "" when it cannot be read.
std::string readfile(const std::string& path);
