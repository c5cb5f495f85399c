#pragma once

#include <QString>

// Threads under an address-space limit (ulimit -v). Every thread reserves its stack, and the C
// library reserves a heap arena per thread that allocates, 64 MB each: a few dozen threads take a
// limit of a gigabyte, and a thread that cannot start ends the process or leaves a pass waiting
// for it. Under a limit the editor therefore starts with one heap arena and as many worker
// threads as the room left holds, on stacks of a set size; with too little room to work at all it
// does not start. Call before anything starts a thread.
class ThreadBudget
{
public:
    // False, with the reason in message, when the limit leaves too little room to run.
    static bool fitToAddressSpace(QString* message);
};
