/*
 * Passes each libFuzzer input to the table_reply target, after one-time Qt setup.
 */
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Fuzz::TableReply(data, size);
}
