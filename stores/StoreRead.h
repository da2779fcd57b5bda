#pragma once

// What a store read the desk acts on hands back: its rows, and whether they
// are whole. A statement that failed makes a failed read, never an empty one,
// so that nothing the desk holds is replaced by what it could not read.
template <class Rows>
struct StoreRead
{
    Rows rows{};
    bool whole = false;
};
