// A slow reference reader for the tests: the OBJ and MTL readers done literally with the C library's
// formatted input (fscanf, sscanf, one getc per dropped character), with the same handling of long
// lines, long words, carriage returns and bad corner indices as the library's reader.
#pragma once

#include <string>

#include "kro/kro.h"

// Reads path as kroReadOBJ does and prints what it would print, on the same streams. Returns null where
// kroReadOBJ ends the program (after printing its message); the caller ends the model with kroDelete.
_KROmodel* oracleReadOBJ(const char* path);

// Reads path with kroReadOBJ (catching its fatal exit) and with the reference reader, and fails the
// current test unless both print the same text and give the same model, field by field and bit by bit.
void expectSameRead(const std::string& path);
