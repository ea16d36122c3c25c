// The generated meshes the benchmarks share.
#pragma once

#include <stddef.h>

#include <string>

// The kind's mesh's path and size in bytes, from $KRO_BENCH_MESHES or /tmp as kro_bench_<kind>.obj;
// generated (once per machine) when it is missing.
const std::string& meshpath(int kind, size_t* bytes);
