#include "host/Interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace host {

namespace {

constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};

// Shared with the signal handler, which may use nothing else.
int signalled[2] = {-1, -1};
std::atomic<int> count{0};
std::atomic<bool> raised{false};  // a byte is in the pipe
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void Raise(char byte) {
    if (raised.exchange(true)) return;
    [[maybe_unused]] const ssize_t written = write(signalled[1], &byte, 1);
}

// Non-blocking, so that the write in the signal handler cannot hang.
void MakePipe(int (&fds)[2]) {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the interrupts");
}

}  // namespace

Interrupts::Interrupts() {
    MakePipe(signalled);
    MakePipe(stop);
    count.store(0);
    raised.store(false);
    struct sigaction action {};
    action.sa_handler = &Interrupts::Handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handled) sigaction(signal, &action, nullptr);
}

Interrupts::~Interrupts() {
    Unwatch();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions return before the pipes close, so that a later signal does not write to
    // a closed descriptor.
    for (int signal : handled) sigaction(signal, &action, nullptr);
    for (int fd : {signalled[0], signalled[1], stop[0], stop[1]}) close(fd);
    signalled[0] = signalled[1] = -1;
}

int Interrupts::Fd() const { return signalled[0]; }

bool Interrupts::Happened() const { return count.load() > 0; }

void Interrupts::Stop() { Raise(0); }

void Interrupts::Watch(std::function<void()> function) {
    onFirst = std::move(function);
    watcher = std::thread([this] { Wait(); });
}

void Interrupts::Unwatch() {
    if (!watcher.joinable()) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(stop[1], &byte, 1);
    watcher.join();
}

void Interrupts::Handle(int signal) {
    if (count.fetch_add(1) > 0) _exit(128 + signal);
    const int saved = errno;
    Raise(static_cast<char>(signal));
    errno = saved;
}

void Interrupts::Wait() {
    pollfd ready[2] = {{signalled[0], POLLIN, 0}, {stop[0], POLLIN, 0}};
    while (poll(ready, 2, -1) < 0 && errno == EINTR) {
    }
    if ((ready[1].revents & POLLIN) != 0) return;
    // Woken by Stop alone: the host's own reason, which needs no word from here.
    if (Happened()) onFirst();
    // Lives on until Unwatch joins it: a second interrupt ends the process at once, and the
    // thread must not be left finished and unjoined then.
    while (poll(&ready[1], 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace host
