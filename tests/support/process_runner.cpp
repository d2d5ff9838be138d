#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

int decode(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

std::string agentPath() {
    if (const char* path = std::getenv("QUORVEL_BINARY")) return path;
#ifdef QUORVEL_BINARY
    return QUORVEL_BINARY;
#else
    return "quorvel-audio";
#endif
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const auto& entry : env) {
            auto eq = entry.find('=');
            if (eq == std::string::npos)
                unsetenv(entry.c_str());
            else
                setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> cargv;
        for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    signal(SIGPIPE, SIG_IGN);
}

Child::~Child() {
    if (!status_) kill();
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

void Child::write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void Child::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void Child::pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int n = poll(fds, 2, int(wait.count()));
    if (n <= 0) return;
    char buffer[65536];
    if (out_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
        ssize_t got = read(out_, buffer, sizeof buffer);
        if (got > 0)
            outBuffer_.append(buffer, size_t(got));
        else if (got == 0) {
            close(out_);
            out_ = -1;
        }
    }
    if (err_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        ssize_t got = read(err_, buffer, sizeof buffer);
        if (got > 0)
            errBuffer_.append(buffer, size_t(got));
        else if (got == 0) {
            close(err_);
            err_ = -1;
        }
    }
}

std::string Child::readOut(size_t atLeast, std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    while (outBuffer_.size() < atLeast && out_ >= 0 && Clock::now() < deadline)
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    std::string taken;
    taken.swap(outBuffer_);
    return taken;
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    for (;;) {
        auto nl = outBuffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = outBuffer_.substr(0, nl);
            outBuffer_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0 || Clock::now() >= deadline) return std::nullopt;
        pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
}

std::string Child::takeErr() {
    pump(std::chrono::milliseconds(0));
    std::string taken;
    taken.swap(errBuffer_);
    return taken;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        pid_t got = waitpid(pid_, &raw, WNOHANG);
        if (got == pid_) {
            status_ = decode(raw);
            // Collect what is left in the pipes.
            while (out_ >= 0 || err_ >= 0) pump(std::chrono::milliseconds(50));
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        pump(std::chrono::milliseconds(5));
    }
}

void Child::kill() {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    status_ = decode(raw);
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    std::vector<std::string> env = options.env;
    for (const auto& name : options.unset) env.push_back(name);
    Child child(argv, env);
    child.write(options.input);
    child.closeInput();
    RunResult result;
    auto status = child.wait(options.timeout);
    if (!status) {
        result.timedOut = true;
        child.kill();
        status = child.wait(std::chrono::milliseconds(1000));
    }
    result.status = status.value_or(-1);
    result.out = child.readOut(0, std::chrono::milliseconds(0));
    result.err = child.takeErr();
    return result;
}

RunResult runAgent(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<std::string> argv{agentPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, options);
}

std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

bool sessionAvailable() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime) return false;
    struct stat info {};
    // A PulseAudio session has no PipeWire socket, only PulseAudio's.
    const char* server = std::getenv("QUORVEL_SESSION_AUDIO_SERVER");
    bool pulse = server && std::string(server) == "pulseaudio";
    std::string socket = std::string(runtime) + (pulse ? "/pulse/native" : "/pipewire-0");
    return ::stat(socket.c_str(), &info) == 0 && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

}  // namespace quorvel::testing
