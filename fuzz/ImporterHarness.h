#pragma once

#include <cstddef>
#include <cstdint>

// Reads the input as a file of the given name would be read (the extension picks the importer),
// then checks what a damaged file must never do: end without an error and without an object,
// carry an unprintable byte into a message, or hand the model a non-finite or non-unit normal or
// a non-finite splat. A broken promise stops the fuzzer like a crash.
int fuzzImporter(const std::uint8_t* data, std::size_t size, const char* fileName);

// One thread: the fuzzers run side by side, one core each.
void initialiseImporterHarness();
