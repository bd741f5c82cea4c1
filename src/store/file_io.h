// The writes, the seeks before writes and the flushes of the stores (the VAM
// file, the Vesk banks) and of the data tool's targets go through these
// functions, so that a test can make them fail as a full disk would.
//
// FailStoreIoFrom(n) makes the n-th call from then on (counting from 1) and
// every later one fail with errno ENOSPC; FailStoreIoFrom(0) ends that. The
// calls are counted whether or not a failure is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes `size` bytes; returns the number taken (0 on an injected failure).
size_t StoreWrite(FILE* f, const void* data, size_t size);
// Moves to byte `offset` from the start.
bool StoreSeek(FILE* f, int64_t offset);
// Hands what is buffered to the system.
bool StoreFlush(FILE* f);

void FailStoreIoFrom(int64_t n);
// Calls of the three functions so far.
int64_t StoreIoCalls();
