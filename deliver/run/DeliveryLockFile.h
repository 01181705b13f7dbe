#pragma once

#include <string>

// The lock that a delivery holds for as long as it works, shared by every process of the program
// that this user runs (two windows): a POSIX record lock on a file in a folder of the user's own,
// which the kernel lets go of when its process ends, also when it crashes. The folder must belong
// to the user and be private to them (mode 0700), and neither it nor the file is reached through
// a link, so no other user's program can hold the lock or point it elsewhere; where that is not
// so, the lock is not usable and tells why. Any thread, one at a time.
class DeliveryLockFile
{
public:
    enum class State
    {
        free,          // nobody holds it
        heldHere,      // this process holds it
        heldElsewhere, // another process holds it
        unusable       // the folder or the file is not as it must be
    };

    DeliveryLockFile() = default;
    ~DeliveryLockFile();
    DeliveryLockFile(const DeliveryLockFile &) = delete;
    DeliveryLockFile &operator=(const DeliveryLockFile &) = delete;

    // The file's name in the folder.
    static constexpr const char *fileName = "corvella-delivery.lock";

    // Uses the lock file in `folder` from now on; one held in another folder is let go of first.
    void useFolder(const std::string &folder);
    const std::string &folder() const { return m_folder; }

    // Takes the lock unless another process holds it; heldHere when it is taken (or already was).
    State tryLock();
    void unlock();
    // Whether the lock is held, and by whom, without taking it.
    State state();
    // Why the lock is not usable ("" while it is).
    const std::string &whyUnusable() const { return m_why; }

private:
    // Opens the file once the folder has passed its checks; false (and m_why set) otherwise.
    bool open();
    void close();

    std::string m_folder;
    std::string m_why;
    int m_descriptor = -1;
    bool m_held = false;
};
