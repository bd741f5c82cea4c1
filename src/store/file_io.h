// The writes, the seeks before writes and the flushes of the stores (the VAM
// file, the Vesk banks) and of the data tool's targets go through these
// functions, so that a test can make them fail as a full disk would.
//
// FailStoreIoFrom(n) makes the n-th call from then on (counting from 1) and
// every later one fail with errno ENOSPC; FailStoreIoFrom(0) ends that. The
// calls are counted whether or not a failure is set.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Writes `size` bytes; returns the number taken (0 on an injected failure).
size_t StoreWrite(FILE* f, const void* data, size_t size);
// Moves to byte `offset` from the start.
bool StoreSeek(FILE* f, int64_t offset);
// Hands what is buffered to the system.
bool StoreFlush(FILE* f);
// Writes the pieces one after the other from byte `offset` of the stream's
// file with one system call (more only when the system takes less), past the
// stream's buffer; returns the number of bytes taken. The stream hands its
// buffered writes to the system first and reads afresh after a seek, which
// every read and write of the stores begins with. The pieces are used up.
size_t StoreWriteAt(FILE* f, int64_t offset, std::vector<iovec>* pieces);

// As StoreWriteAt, reading; returns the number of bytes that arrived. Not a
// call a test can fail.
size_t StoreReadAt(FILE* f, int64_t offset, std::vector<iovec>* pieces);

// The whole file from its start, read a piece at a time; false when a read
// fails. Not a call a test can fail.
bool StoreReadAll(FILE* f, std::vector<uint8_t>* bytes);

void FailStoreIoFrom(int64_t n);
// Calls of the four functions that write, seek or flush so far.
int64_t StoreIoCalls();
// Whether any of them has failed (or written less than asked) so far: a run
// then puts none of its working copies in place.
bool StoreIoFailed();
