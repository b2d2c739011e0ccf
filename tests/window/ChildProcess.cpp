/*
 * Starts a program by fork and exec with a chosen DISPLAY and descriptor 3, then ends or awaits it
 * through its process id. The caller owns that id: stopping or waiting reaps the child and sets
 * the id to -1, so a later stop does nothing.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

pid_t startChild (const std::vector<std::string>& arguments, const ChildOptions& options)
{
    // Everything the child needs is made before the fork: after it, in a
    // program with threads, only the simplest system calls are safe.
    std::vector<std::string> environment;
    if (options.display.has_value() && ! options.display->empty())
        environment.push_back ("DISPLAY=" + *options.display);

    // Our own DISPLAY is dropped whenever the option is set, so an empty option leaves the child
    // without one.
    for (auto** e = environ; *e != nullptr; ++e)
        if (! options.display.has_value() || std::string (*e).rfind ("DISPLAY=", 0) != 0)
            environment.emplace_back (*e);

    // These point into the strings, so environment must be complete first: growing it could move
    // them.
    std::vector<char*> argv, envp;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    const auto parent = ::getpid();
    const auto child = ::fork();

    if (child != 0)
        return child;

    // The child: it ends when the thread that started it does.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl took effect would send no signal.
    if (::getppid() != parent)
        ::_exit (127);

    if (options.passedAsDescriptor3 >= 0)
    {
        // dup2 of 3 onto itself changes nothing, so close-on-exec is cleared by hand; a real
        // duplicate starts without it.
        if (options.passedAsDescriptor3 == 3)
            ::fcntl (3, F_SETFD, 0);
        else
            ::dup2 (options.passedAsDescriptor3, 3);
    }

    if (options.quiet)
    {
        const int nothing = ::open ("/dev/null", O_WRONLY);
        ::dup2 (nothing, 1);
        ::dup2 (nothing, 2);
    }

    ::execvpe (argv[0], argv.data(), envp.data());
    ::_exit (127);
}

void stopChild (pid_t& child)
{
    if (child <= 0)
        return;

    ::kill (child, SIGTERM);
    ::waitpid (child, nullptr, 0);
    child = -1;
}

std::optional<int> waitForChild (pid_t& child, std::chrono::milliseconds limit)
{
    int status = -1;
    const auto giveUp = std::chrono::steady_clock::now() + limit;

    while (::waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > giveUp)
        {
            stopChild (child);
            return std::nullopt;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    child = -1;
    return status;
}
