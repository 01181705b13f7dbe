#pragma once

#include <string>
#include <vector>

// What tells a physical disk from another that the system gives the same name and that has the
// same size, as the system reports it: on Linux the kernel's disk sequence number (new at every
// attach, also of the same disk) and the serial, WWN and partition-table UUID where the disk has
// them; on macOS what diskutil reports for the disk and its partitions. The listing records it
// for every disk it offers, and every operation that erases or mounts a disk checks first that
// the disk under that name still shows it.
struct DiskIdentity
{
    struct Fact
    {
        std::string name;        // "diskseq", "SERIAL", "WWN", "PTUUID"; diskutil's keys on macOS
        std::string value;       // never empty
        std::string device = {}; // the partition it is a fact of; empty for the whole disk
        bool ofContent = false;  // of what is written on the disk, which a format replaces
        friend bool operator==(const Fact &, const Fact &) = default;
    };
    std::vector<Fact> facts;

    bool isEmpty() const { return facts.empty(); }
    // Records a fact, unless its value is empty (the disk has none, or it could not be read).
    void add(std::string name, std::string value, bool ofContent = false, std::string device = {});
    // Whether `now` shows every fact recorded here, with the same value. An identity that holds no
    // fact is shown by any.
    bool isShownBy(const DiskIdentity &now) const;
    // The facts that a format leaves as they are.
    DiskIdentity withoutContent() const;

    friend bool operator==(const DiskIdentity &, const DiskIdentity &) = default;
};
