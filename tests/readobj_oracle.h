// A slow reference reader for the tests: the OBJ and MTL readers done literally with the C library's
// formatted input (fscanf, sscanf, one getc per dropped character), with the same handling of long
// lines, long words, carriage returns and bad corner indices as the library's reader.
#pragma once

#include <string>
#include <vector>

#include "kro/kro.h"

// Where each statement the reference reader's passes meet begins: offsets in the file, in file order.
struct OracleStatements
{
    std::vector<long> count, fill;
};

// Reads path as kroReadOBJ does and prints what it would print, on the same streams. Returns null where
// kroReadOBJ ends the program (after printing its message); the caller ends the model with kroDelete.
// With statements, records the statements of each pass (the filling pass's up to a refusal).
_KROmodel* oracleReadOBJ(const char* path, OracleStatements* statements = nullptr);

// Reads path with kroReadOBJ (catching its fatal exit) and with the reference reader, and fails the
// current test unless both print the same text and give the same model, field by field and bit by bit.
void expectSameRead(const std::string& path);

// What one read printed and gave: standard output and error, and the model (null where kroReadOBJ ended
// the program; its fatal exit is caught). The caller ends the model with kroDelete.
struct ReadResult
{
    std::string out, err;
    _KROmodel* model;
};
ReadResult readCaptured(const std::string& path);

// Fails the current test unless both models are the same, field by field and bit by bit.
void expectSameModel(_KROmodel* a, _KROmodel* b);

// The reference reader's hand-made fixtures (read beside oracleLibrary as lib.mtl).
struct OracleCase
{
    const char* name;
    const char* text;
};
extern const OracleCase oracleCases[];
extern const size_t oracleCaseCount;
extern const char* const oracleLibrary;
// Writes the generated files of seeds 1 to seeds, each beside its two libraries, and runs check on each
// under a trace naming the seed and the text, stopping at the first failure.
void oracleEachGenerated(unsigned seeds, void (*check)(const std::string& path));
