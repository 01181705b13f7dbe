#include "ReadAheadReader.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace corvella {

namespace {

constexpr std::size_t hugePageSize = 2 * 1024 * 1024;
const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

} // namespace

ReadAheadReader::Buffers::Buffers(std::size_t chunkSize, bool hugePages)
    : m_chunkSize(chunkSize), m_hugePages(hugePages)
{}

ReadAheadReader::Buffers::~Buffers()
{
    if (m_hugePages) {
        std::free(m_memory[0]);
        std::free(m_memory[1]);
        return;
    }
    if (m_memory[1]) {
        ::munmap(m_memory[1], m_chunkSize);
        // The first buffer was filled whole, and the allocator would keep its pages after it is
        // freed: a third chunk's worth once the next file's buffer lands elsewhere. They go back
        // to the system first.
        const auto start = reinterpret_cast<std::uintptr_t>(m_memory[0]);
        const std::uintptr_t first = (start + pageSize - 1) / pageSize * pageSize;
        const std::uintptr_t last = (start + m_chunkSize) / pageSize * pageSize;
        if (last > first)
            ::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
    }
    std::free(m_memory[0]);
}

unsigned char *ReadAheadReader::Buffers::buffer(int index)
{
    unsigned char *&memory = m_memory[index];
    if (memory)
        return memory;
    void *allocated = nullptr;
    if (m_hugePages) {
        const std::size_t size = (m_chunkSize + hugePageSize - 1) / hugePageSize * hugePageSize;
        allocated = std::aligned_alloc(hugePageSize, size);
        if (allocated)
            ::madvise(allocated, size, MADV_HUGEPAGE); // a hint; the buffer works without it
    } else if (index == 0) {
        // From the allocator, which hands the same memory back from one file to the next: a small
        // file costs no new pages.
        allocated = std::malloc(m_chunkSize);
    } else {
        // Mapped for this file alone and unmapped after it, so that the allocator is never left
        // holding a third chunk's worth of pages.
        allocated = ::mmap(nullptr, m_chunkSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (allocated == MAP_FAILED)
            allocated = nullptr;
    }
    if (!allocated)
        throw std::bad_alloc();
    memory = static_cast<unsigned char *>(allocated);
    return memory;
}

ReadAheadReader::ReadAheadReader(Buffers &buffers, Read read)
    : m_buffers(buffers), m_read(std::move(read))
{}

ReadAheadReader::~ReadAheadReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::span<const unsigned char> ReadAheadReader::next()
{
    if (m_ended)
        return {};
    if (!m_started) {
        m_started = true;
        m_data[0] = m_buffers.buffer(0);
        const std::span<const unsigned char> first = readHere();
        // Only a full first chunk says there may be more to read.
        if (first.size() == m_buffers.chunkSize())
            startThread();
        return first;
    }
    if (!m_thread.joinable())
        return readHere();

    std::unique_lock lock(m_mutex);
    if (m_callerHolds) {
        m_callerHolds = false; // its chunk is done with: the thread may fill that slot again
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_filled > 0 || m_finished; });
    if (m_filled == 0) {
        // The thread stopped at an error, after every chunk before it was taken.
        m_ended = true;
        std::rethrow_exception(m_error);
    }
    const int slot = m_nextToTake;
    m_nextToTake ^= 1;
    --m_filled;
    m_callerHolds = true;
    const std::size_t count = m_counts[slot];
    if (count == 0)
        m_ended = true;
    return {m_data[slot], count};
}

std::span<const unsigned char> ReadAheadReader::readHere()
{
    try {
        const std::size_t count = m_read(m_data[0], m_buffers.chunkSize());
        if (count == 0)
            m_ended = true;
        return {m_data[0], count};
    } catch (...) {
        m_ended = true;
        throw;
    }
}

void ReadAheadReader::startThread()
{
    try {
        m_data[1] = m_buffers.buffer(1);
    } catch (const std::bad_alloc &) {
        return; // read on with one buffer, on this thread
    }
    // The caller holds slot 0; the thread fills slot 1 first.
    m_callerHolds = true;
    m_nextToFill = 1;
    m_nextToTake = 1;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: the chunk the caller holds is the one read next here.
    }
}

void ReadAheadReader::run()
{
    for (;;) {
        int slot = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(
                lock, [this] { return m_stop || m_filled + static_cast<int>(m_callerHolds) < 2; });
            if (m_stop)
                return;
            slot = m_nextToFill;
        }
        std::size_t count = 0;
        std::exception_ptr error;
        try {
            count = m_read(m_data[slot], m_buffers.chunkSize());
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            if (error) {
                m_error = error;
                m_finished = true;
            } else {
                m_counts[slot] = count;
                m_nextToFill ^= 1;
                ++m_filled;
                m_finished = count == 0;
            }
        }
        m_changed.notify_all();
        if (error || count == 0)
            return;
    }
}

} // namespace corvella
