#pragma once

#include <cstdint>
#include <string>

namespace corvella {

// What became of one row written to the delivery log: its id, or why it could not be stored.
struct LogWriteResult
{
    enum class Failure
    {
        none,
        notOpen,           // no log file was ever opened
        locked,            // another connection held the lock past the busy timeout
        folderNotWritable, // the log's folder cannot be written (or made)
        fileNotWritable,   // the log file itself cannot be written
        diskFull,
        damaged, // the file is not a database, or a damaged one
        other
    };

    std::int64_t id = -1;
    Failure failure = Failure::notOpen;
    std::string path;   // the folder or file the failure is about
    std::string detail; // SQLite's own words, for the console

    bool stored() const { return failure == Failure::none; }

    // The reason in plain words, to follow "… was not saved to the delivery log: ". Empty when
    // the row was stored.
    std::string reason() const;
};

} // namespace corvella
