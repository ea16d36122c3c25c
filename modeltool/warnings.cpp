#include "modeltool/warnings.h"

size_t warn_obj(const char*, const char*, size_t, const _KROmodel*, std::string*)
{
    return 0;
}
