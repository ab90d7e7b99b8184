#pragma once
#include <chrono>
#include <cstddef>

// Writes all of data to fd at its current offset: 0, or the error number that stopped it.
// Interrupted and short writes go on where they stopped; a non-blocking descriptor that takes
// nothing for stall (a FIFO whose reader stopped reading) gives ETIMEDOUT.
int WriteAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds stall = std::chrono::seconds(10));
