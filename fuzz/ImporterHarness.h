#pragma once

#include <cstddef>
#include <cstdint>

// Reads the input as a file of the given name would be read (the extension picks the importer;
// a name without a known one makes the reader recognise the format by the contents), then checks
// what a damaged file must never do: end without an error and without an object, carry an
// unprintable byte into a message, or hand the model a non-finite or non-unit normal or a
// non-finite splat. A broken promise stops the fuzzer like a crash.
int fuzzImporter(const std::uint8_t* data, std::size_t size, const char* fileName);

// The same promises along the path a person's Open takes: the first byte picks the file's
// extension (each one the reader knows, and one it does not), the rest is written to a real file
// in a scratch folder of the process's own and read from there, through FileBuffer.
int fuzzFileReading(const std::uint8_t* data, std::size_t size);

// One thread: the fuzzers run side by side, one core each.
void initialiseImporterHarness();
