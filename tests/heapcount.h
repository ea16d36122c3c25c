// Counts the heap blocks a stretch of test code leaves behind, in every build: through the sanitizer's
// allocation hooks where the address sanitizer owns the heap, else through malloc and free of its own
// that forward to the C library's.
#pragma once

// Starts counting from 0.
void heapcountstart();

// Stops counting and returns the blocks allocated minus the blocks released since heapcountstart.
long heapcountstop();
