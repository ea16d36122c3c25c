// The large mesh that genmesh writes and the reader benchmark makes for itself on first use.
#pragma once

// Writes a torus mesh of about `megabytes` MB to path; false when the file cannot be written.
bool genmesh(const char* path, double megabytes);
