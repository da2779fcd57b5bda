#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Hostile-input checks shared by the libFuzzer programs and the corpus replay:
// each takes one input, runs it through the project's own reader and aborts
// (after naming the broken rule) when a rule of that reader is broken.
namespace Fuzz {

using Target = int (*)(const uint8_t* data, size_t size);

int Frames(const uint8_t* data, size_t size);
int Fragments(const uint8_t* data, size_t size);
int TypedCsv(const uint8_t* data, size_t size);
int TickFile(const uint8_t* data, size_t size);
int DailyQuote(const uint8_t* data, size_t size);
int DealFile(const uint8_t* data, size_t size);
int SqlText(const uint8_t* data, size_t size);
int SqlRows(const uint8_t* data, size_t size);
int Zip(const uint8_t* data, size_t size);
int DeskRequest(const uint8_t* data, size_t size);
int Client(const uint8_t* data, size_t size);
int TableReply(const uint8_t* data, size_t size);

// The halves of zip and desk_request that need files, a database or threads.
int ZipArchive(const uint8_t* data, size_t size);
int DeskSessionFrames(const uint8_t* data, size_t size);

struct NamedTarget
{
    const char* name;  // the folder of its corpus
    Target run;
};
const std::vector<NamedTarget>& Targets();

// Set up once per process (a Qt core application when none exists).
void Init();

} // namespace Fuzz
