#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

namespace corvella {

// Reads one file chunk by chunk, a chunk ahead of its caller: while the caller hashes or writes
// one chunk, a thread of the reader's own fills the next, so the disk and the processor work at
// the same time. At most two chunks are held, whatever the file's size.
//
// The caller sees exactly what a plain loop of reads would give it: the same chunks (one read
// each, of at most the chunk size), in order, then an empty one at the end; a read that fails
// throws its own exception from the next() that would have made that read. Everything the caller
// does between chunks (progress, cancellation) stays on its own thread. A file whose first read
// already comes back short is read on the caller's thread alone: a thread costs more than it saves
// there.
class ReadAheadReader
{
public:
    // Reads up to `size` bytes into `buffer`: the count read, 0 at the end. May throw. Called from
    // one thread at a time, in order, never after it returned 0 or threw.
    using Read = std::function<std::size_t(unsigned char *buffer, std::size_t size)>;

    // The two chunk buffers: made for one file, or kept by a caller that reads many files in turn
    // so their memory is mapped once. Each is allocated when first needed: a file that fits in one
    // chunk never needs the second. `hugePages` asks for huge pages (a hint), which speeds up
    // copying out of the page cache when the buffers are kept from file to file.
    class Buffers
    {
    public:
        explicit Buffers(std::size_t chunkSize, bool hugePages = false);
        ~Buffers();
        Buffers(const Buffers &) = delete;
        Buffers &operator=(const Buffers &) = delete;

        std::size_t chunkSize() const { return m_chunkSize; }

    private:
        friend class ReadAheadReader;
        unsigned char *buffer(int index); // throws std::bad_alloc

        std::size_t m_chunkSize;
        bool m_hugePages;
        unsigned char *m_memory[2] = {};
    };

    // Uses `buffers` until destroyed; one reader at a time per Buffers.
    ReadAheadReader(Buffers &buffers, Read read);
    // Stops reading ahead and waits for the thread: at most one read under way is let finish.
    ~ReadAheadReader();
    ReadAheadReader(const ReadAheadReader &) = delete;
    ReadAheadReader &operator=(const ReadAheadReader &) = delete;

    // The next chunk, valid until the next call or the reader's end; empty at the end of the file
    // (and on every call after). Rethrows the error of this chunk's read.
    std::span<const unsigned char> next();

private:
    std::span<const unsigned char> readHere();
    void startThread();
    void run();

    Buffers &m_buffers;
    Read m_read;
    unsigned char *m_data[2] = {};
    bool m_started = false; // the first chunk was asked for
    bool m_ended = false;   // the end or an error reached the caller

    // Shared with the thread, under m_mutex. Slots are filled and taken in turn, 0, 1, 0, ...
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_counts[2] = {};
    int m_filled = 0;           // slots read and not yet taken
    bool m_callerHolds = false; // the caller still uses the slot it took last
    int m_nextToFill = 0;
    int m_nextToTake = 0;
    bool m_finished = false; // the thread read the end of the file or met an error
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace corvella
