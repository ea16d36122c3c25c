#include "kro/kro_internal.h"
