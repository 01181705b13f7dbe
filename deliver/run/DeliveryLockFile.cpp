/*
 * Keeps deliveries in different processes apart with a record lock on one file. Taking the lock
 * and asking about it both open the file on first need and leave it open, so the descriptor and
 * the held flag carry the state between calls. When something fails, the answer is unusable and
 * m_why holds the reason.
 */
#include "DeliveryLockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The whole file, for writing: one holder at a time.
struct flock wholeFile(short type)
{
    struct flock lock
    {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file however long it is, so an empty file can be locked
    // too.
    lock.l_len = 0;
    return lock;
}

} // namespace

DeliveryLockFile::~DeliveryLockFile()
{
    close();
}

void DeliveryLockFile::useFolder(const std::string &folder)
{
    // Going on would close the file and so drop a lock that is held in this same folder.
    if (folder == m_folder)
        return;
    close();
    m_folder = folder;
    m_why.clear();
}

bool DeliveryLockFile::open()
{
    if (m_descriptor >= 0)
        return true;
    m_why.clear();
    if (m_folder.empty()) {
        m_why = "no folder of the user's own to keep it in";
        return false;
    }
    const int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        m_why = m_folder + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat info
    {};
    // Any permission bit for group or others refuses the folder: 0750 & 077 leaves 050, while 0700
    // leaves 0.
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        m_why = m_folder + " is not private to this user";
        ::close(folder);
        return false;
    }
    // O_NONBLOCK: a pipe put in its place must not hold the open up.
    const int file =
        ::openat(folder, fileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    // Saved now, because the close that follows may overwrite errno.
    const int error = errno;
    ::close(folder);
    if (file < 0) {
        m_why = m_folder + "/" + fileName + " cannot be opened: " + std::strerror(error);
        return false;
    }
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        m_why = m_folder + "/" + fileName + " is not a file of this user's";
        ::close(file);
        return false;
    }
    m_descriptor = file;
    return true;
}

void DeliveryLockFile::close()
{
    // Closing the file lets go of the lock too.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_held = false;
}

DeliveryLockFile::State DeliveryLockFile::tryLock()
{
    if (m_held)
        return State::heldHere;
    if (!open())
        return State::unusable;
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(m_descriptor, F_SETLK, &lock) == 0) {
        m_held = true;
        return State::heldHere;
    }
    // POSIX allows either code when another process holds the lock; other codes are real failures.
    if (errno != EACCES && errno != EAGAIN) {
        m_why = std::string("the lock cannot be taken: ") + std::strerror(errno);
        return State::unusable;
    }
    return state();
}

void DeliveryLockFile::unlock()
{
    if (!m_held)
        return;
    struct flock lock = wholeFile(F_UNLCK);
    ::fcntl(m_descriptor, F_SETLK, &lock);
    m_held = false;
}

DeliveryLockFile::State DeliveryLockFile::state()
{
    // F_GETLK does not report locks of the calling process, so its own lock has to be answered
    // from the flag.
    if (m_held)
        return State::heldHere;
    if (!open())
        return State::unusable;
    // Asks whether a lock would be in the way, without taking one.
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(m_descriptor, F_GETLK, &lock) != 0) {
        m_why = std::string("the lock cannot be looked at: ") + std::strerror(errno);
        return State::unusable;
    }
    return lock.l_type == F_UNLCK ? State::free : State::heldElsewhere;
}
