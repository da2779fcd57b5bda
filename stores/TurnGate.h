#pragma once

#include <functional>

// One step of the book on the running lines, taken as one act against a turn
// of the day: an order's or a cancel's check and hold, a fill's check and its
// application with its record. A turn takes its copy of the lines only once
// no step of another thread runs, so that nothing a step holds or fills lands
// between the copy and putting it in place; a step begun while a turn holds
// its copy finds SimulatedTurnRunning() and answers as before (an order
// refused with the reason, a cancel asked again later). A step never waits for
// a turn, and one begun within another on the same thread (an order that a
// fill's callbacks send) is part of it. Any thread.
class BookStep
{
public:
    BookStep();
    ~BookStep();
    BookStep(const BookStep&) = delete;
    BookStep& operator=(const BookStep&) = delete;
    // Ends the step before what follows may save the lines or turn the day.
    void End();

private:
    bool running = true;
};

// Tests only: the first runs as a step begins, before it takes the book; the
// second once a turn has computed on its copy of the lines, before it stores
// the copy or puts it in place.
void SetBookStepHookForTests(std::function<void()> hook);
void SetTurnCopiedHookForTests(std::function<void()> hook);
