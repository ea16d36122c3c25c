// Placeholder until the scanner lands.
#pragma once
#include <stddef.h>

#include <string>

#include "kro/kro.h"

size_t warn_obj(const char* name, const char* text, size_t size, const _KROmodel* model, std::string* report);
