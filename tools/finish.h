// The last step of every sample model, and the generator's one way of giving up.
#pragma once

#include "tools/shapes.h"

// Prints "genmodels: <name>: <message>" on standard error and ends with status 1.
[[noreturn]] void die(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Rounds the vertices to the six decimals the file keeps, winds every piece outwards, checks the model
// (closed pieces, no sliver, no unused vertex, 1000 to 40000 triangles, coordinates within 8) and writes
// DIR/NAME.obj with area-weighted vertex normals beside NAME.mtl. Refusals end through die.
void finish(Builder& model, const char* dir, const char* name);
