#include "ReadAheadReader.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <system_error>

namespace corvella {

namespace {

constexpr std::size_t hugePageSize = 2 * 1024 * 1024;
constexpr std::size_t pageSize = 4096;

} // namespace

void ReadAheadReader::Buffers::FreeDeleter::operator()(unsigned char *memory) const
{
    std::free(memory);
}

ReadAheadReader::Buffers::Buffers(std::size_t chunkSize, bool hugePages)
    : m_chunkSize(chunkSize), m_hugePages(hugePages)
{}

unsigned char *ReadAheadReader::Buffers::buffer(int index)
{
    auto &memory = m_memory[index];
    if (!memory) {
        const std::size_t alignment = m_hugePages ? hugePageSize : pageSize;
        const std::size_t size = (m_chunkSize + alignment - 1) / alignment * alignment;
        void *allocated = std::aligned_alloc(alignment, size);
        if (!allocated)
            throw std::bad_alloc();
        if (m_hugePages)
            ::madvise(allocated, size, MADV_HUGEPAGE); // a hint; without it the buffer still works
        memory.reset(static_cast<unsigned char *>(allocated));
    }
    return memory.get();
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
