// Another program holding the delivery log's lock, for the tests:
//
//     log_lock_holder FILE IMMEDIATE|EXCLUSIVE
//
// Begins a transaction of that kind on FILE, writes "locked" on a line of its own once it holds
// the lock, and keeps it until its standard input ends; then rolls back and exits 0. Anything
// that goes wrong is written as "error: ..." and exits 1.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 ||
        (std::strcmp(argv[2], "IMMEDIATE") != 0 && std::strcmp(argv[2], "EXCLUSIVE") != 0)) {
        std::printf("error: usage: log_lock_holder FILE IMMEDIATE|EXCLUSIVE\n");
        return 1;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::printf("error: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    // The test's own connections may be busy for a moment when it asks for the lock.
    sqlite3_busy_timeout(db, 10000);
    const std::string begin = std::string("BEGIN ") + argv[2];
    if (sqlite3_exec(db, begin.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("error: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    // An IMMEDIATE transaction takes its lock at BEGIN; so does EXCLUSIVE, which also keeps
    // readers out.
    std::printf("locked\n");
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
