/*
 * Starts one private Xvfb for the process, and lists this process's live descendants so tests can
 * spot helpers an editor leaves running. start forks, sends the child's standard streams to
 * /dev/null and execs Xvfb with -displayfd on a pipe; the parent reads the display number back
 * from that pipe and exports it as DISPLAY. testDisplay keeps the result in a function-local
 * static, so the server is started on the first call only. descendants reaps exited children,
 * builds a parent map from /proc, and reports each process whose ancestry reaches this process
 * without passing through the server.
 */
#include "TestDisplay.h"

#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace lv2test
{
namespace
{
// Returning 0 lets Xlib carry on after any X error instead of exiting.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

TestDisplay start()
{
    TestDisplay d;
    // Helpers a closed editor leaves behind come back to this process, where they can be seen.
    prctl (PR_SET_CHILD_SUBREAPER, 1);
    // Xlib's default handler ends the process on errors a server without a window manager gives.
    XSetErrorHandler (ignoreXError);

    int fds[2];
    if (pipe (fds) != 0)
    {
        d.problem = "pipe failed";
        return d;
    }
    d.pid = fork();
    if (d.pid < 0)
    {
        d.problem = "fork failed";
        return d;
    }
    if (d.pid == 0)
    {
        // The server gets SIGTERM when the test process dies, so it does not outlive the run.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, 0);
        dup2 (devNull, 1);
        dup2 (devNull, 2);
        close (fds[0]);
        const std::string fd = std::to_string (fds[1]);
        // exec returns only on failure; the child then exits with 127 without writing, which the
        // parent sees as an empty display number.
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", (char*) nullptr);
        _exit (127);
    }
    close (fds[1]);
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    // Reads one character at a time until a newline, the end of the pipe, or 20 seconds with
    // nothing to read; e.g. "99\n" gives the name ":99".
    while (poll (&p, 1, 20000) > 0)
    {
        char c = 0;
        if (read (fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    if (number.empty())
    {
        d.problem = "Xvfb did not start";
        return d;
    }
    d.name = ":" + number;
    setenv ("DISPLAY", d.name.c_str(), 1);
    d.ready = true;
    return d;
}
} // namespace

const TestDisplay& testDisplay()
{
    static const TestDisplay d = start();
    return d;
}

std::vector<std::string> descendants()
{
    const pid_t self = getpid();
    const pid_t server = testDisplay().pid;
    while (true)
    {
        // Collects exited children without blocking, so they are gone before /proc is scanned.
        const pid_t reaped = waitpid (-1, nullptr, WNOHANG);
        if (reaped <= 0)
            break;
    }

    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, std::string> commandOf;
    if (DIR* proc = opendir ("/proc"))
    {
        while (dirent* entry = readdir (proc))
        {
            const pid_t pid = (pid_t) std::atoi (entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
            std::string line;
            std::getline (stat, line);
            // The command name inside the parentheses may contain spaces or ')', so the last ')'
            // ends it; the state and the parent pid follow one space later.
            const auto close = line.rfind (')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest (line.substr (close + 2));
            char state = '?';
            pid_t ppid = 0;
            rest >> state >> ppid;
            if (state == 'Z')
                continue;
            parentOf[pid] = ppid;
            // Keeps the "pid (command)" text up to the closing parenthesis.
            commandOf[pid] = line.substr (0, close + 1);
        }
        closedir (proc);
    }

    std::vector<std::string> result;
    for (const auto& [pid, ppid] : parentOf)
    {
        if (pid == server)
            continue;
        // Climbs parents until pid 1, an unknown parent (which gives 0), the server or this
        // process; anything under the server is left out.
        for (pid_t up = ppid; up > 1; up = parentOf.count (up) != 0 ? parentOf[up] : 0)
        {
            if (up == server)
                break;
            if (up == self)
            {
                result.push_back (commandOf[pid]);
                break;
            }
        }
    }
    return result;
}
} // namespace lv2test
