/*
 * Spawns the program with its standard output on a pipe, drains the pipe to its end, then reaps
 * the process.
 */
#pragma once
// Runs another program (an oracle, a probe) from a test.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs `argv[0]` with the current environment; collects its standard output.
inline RunResult RunProgram(const std::vector<std::string>& args)
{
    RunResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    // These pointers borrow the strings of `args`; the list must end in a null pointer.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `argv[0]` must be a path.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    // Reading ends only when no write end is open, hence the parent's close above; reading before
    // waitpid keeps a child from blocking on a full pipe.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit status 3 gives 3; death by a signal gives -1, the same as a failed start.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
