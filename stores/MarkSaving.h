#pragma once

#include <functional>
#include <vector>

struct Fund;
struct Tick;

// The marks of the open futures move with every tick; they are stored with
// the running lines so that a restart shows the last mark, not the last
// fill's price. A fill's save stores them too; between fills they are saved
// on a timer and at exit.

// Whether a tick's last price is a trade's: a hand-made row or an
// uninitialised tick (state 255) and an auction's indicative price mark
// nothing.
bool MarksPositions(const Tick& tick);

// Marks moved: the running lines are saved within the interval, on the
// application's thread. Any thread.
void NoteMarksMoved();
// Saves the running lines when marks moved since the last such save.
void SaveMovedMarks();
// The exit's save: the running lines that moved since they were stored, with
// the fills that wait, whether or not a mark moved.
void SaveLinesAtExit();

// The fund lines a mark moved reach the fund view at the application's next
// turn, each once however many ticks moved them before it: `show` is called
// on the application's thread (at once without an application). Any thread.
void ShowMarkedFunds(const std::vector<Fund*>& funds, const std::function<void(Fund*)>& show);

// The interval of the marks' save, in milliseconds.
constexpr int kMarkSaveIntervalMs = 60000;
