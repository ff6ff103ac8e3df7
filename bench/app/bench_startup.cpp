// From the start of a process to its first window on screen, and the memory the process then holds
// (resident, 3 s after the start): the application against a minimal Qt 6 window (minimal_qt_window).
// The window is seen from outside: on a private Xvfb server, the first MapNotify of a top-level window
// after the program started. Each call starts a fresh process, so every call is a cold start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// After Qt's headers: Xlib defines macros (Bool, Status) that Qt's headers refuse.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// A private X server for the whole run.
class XServer {
public:
    XServer()
    {
        for (int number = 90 + getpid() % 50; number < 200 && display_ == nullptr; ++number) {
            const std::string name = ":" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) {
                continue;
            }
            pid_ = fork();
            if (pid_ == 0) {
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100 && display_ == nullptr; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                display_ = XOpenDisplay(name.c_str());
            }
            if (display_ == nullptr) {
                stop();
            } else {
                name_ = name;
            }
        }
    }
    ~XServer()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        stop();
    }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

private:
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
    Display* display_ = nullptr;
    std::string name_;
};

XServer& server()
{
    static XServer x;
    return x;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

struct Start {
    double seconds = 0;  // to the first window, < 0 when none came
    double residentMiB = 0;
};

Start startOnce(const char* binary)
{
    Display* d = server().display();
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, True);  // drops the events of earlier runs
    // A private home: no settings, no session of the user's.
    QTemporaryDir home;
    const std::string h = home.path().toStdString();
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", server().name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    Start result;
    result.seconds = -1;
    const auto deadline = started + std::chrono::seconds(30);
    while (Clock::now() < deadline && result.seconds < 0) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect) {
                result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            }
        }
        if (result.seconds < 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(3));
    result.residentMiB = static_cast<double>(residentKiB(child)) / 1024.0;
    kill(child, SIGTERM);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    return result;
}

void run(benchmark::State& state, const char* binary, bool memory)
{
    if (server().display() == nullptr) {
        state.SkipWithError("no Xvfb server could be started");
        return;
    }
    for (auto _ : state) {
        const Start s = startOnce(binary);
        if (s.seconds < 0) {
            state.SkipWithError("no window within 30 s");
            break;
        }
        // The memory rows report MiB as their "seconds" (one MiB a millisecond in the table).
        state.SetIterationTime(memory ? s.residentMiB / 1000.0 : s.seconds);
        state.counters["resident_MiB"] = s.residentMiB;
    }
}

void BM_StartupFirstWindow(benchmark::State& state)
{
    run(state, SONDRIX_APP_BINARY, false);
}
void BM_StartupFirstWindow_MinimalQt(benchmark::State& state)
{
    run(state, SONDRIX_MINIMAL_WINDOW_BINARY, false);
}
void BM_StartupMemory(benchmark::State& state)
{
    run(state, SONDRIX_APP_BINARY, true);
}
void BM_StartupMemory_MinimalQt(benchmark::State& state)
{
    run(state, SONDRIX_MINIMAL_WINDOW_BINARY, true);
}

}  // namespace

BENCHMARK(BM_StartupFirstWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartupFirstWindow_MinimalQt)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartupMemory)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartupMemory_MinimalQt)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
