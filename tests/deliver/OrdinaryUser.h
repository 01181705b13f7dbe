#pragma once

// A test of this program run again as an ordinary user, the way a person runs the application:
// not root, in no group, unable to open a disk's device node, its administrator runs done as root
// by a stand-in for pkexec's password prompt. The test as root (the parent) makes a folder that
// user may use, with a copy of this test program and a setuid-root copy of the stand-in that only
// the user's group may start, and runs the same test in it (the child) under a user and group id
// that nothing else on the machine has. The child knows its role by CORVELLA_TEST_CHILD in its
// environment; it takes the values the parent gave it from there too.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace ordinaryuser {

// Whether this process is the child.
bool isChild();
// A value the parent gave ("" when it gave none).
std::string given(const std::string &name);
// In the child: every administrator run goes through the stand-in, or, with `refuse`, through a
// prompt the user dismisses. Undone by forgetPrompt().
void usePrompt(bool refuse = false);
void forgetPrompt();

class Parent
{
public:
    Parent();
    ~Parent();
    Parent(const Parent &) = delete;
    Parent &operator=(const Parent &) = delete;

    // Why a child cannot be run here ("" when it can): not root, no setpriv.
    const std::string &whyUnavailable() const { return m_why; }

    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // A folder the user may enter and read, owned by root: a drive's image goes here.
    std::filesystem::path sharedFolder() const { return m_folder / "shared"; }
    // Makes `path` the user's.
    void give(const std::filesystem::path &path) const;

    struct Outcome
    {
        int status = -1;
        std::string output;
        bool passed = false;  // the child ran the test and it passed
        bool skipped = false; // the child skipped it
    };
    // Runs the test at work in the child, with `values` for given(); waits for its end.
    Outcome runThisTest(const std::map<std::string, std::string> &values) const;

private:
    std::string m_why;
    std::filesystem::path m_folder;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace ordinaryuser
