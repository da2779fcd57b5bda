#pragma once

#include <cstddef>
#include <vector>

// Deals items to n chunks in turn: chunk i gets items i, i + n, i + 2n, ...,
// so chunks differ in size by at most one. n below 1 counts as 1.
template <class T>
std::vector<std::vector<T>> DealRoundRobin(const std::vector<T>& items, int n)
{
    const size_t count = n > 0 ? static_cast<size_t>(n) : 1;
    std::vector<std::vector<T>> chunks(count);
    for (size_t k = 0; k < items.size(); ++k)
        chunks[k % count].push_back(items[k]);
    return chunks;
}
