// fake_devtools: stands in for a Chromium-family browser's DevTools endpoint
// in backend tests.
//
//   fake_devtools --user-data-dir=DIR --list=FILE
//   fake_devtools --announce-in=DIR --list=FILE
//
// Listens on 127.0.0.1 on a free port, writes DIR/DevToolsActivePort naming
// it (as the browser does; --announce-in leaves --user-data-dir off the
// command line, as a browser using its default profile), prints "port N" and answers GET /json/list with
// the bytes of FILE (read anew for each request), anything else with 404.
// Runs until its standard input closes.
//
//   --remote-debugging-port=N   listen on N and write no DevToolsActivePort,
//                               as the browser does for any N but 0
//   --hang                      accept and read requests but never answer
//
// Prints "request" for every connection it accepts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void answer(int client, const std::string& listFile) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, size_t(n));
    }
    std::string response;
    if (request.rfind("GET /json/list ", 0) == 0) {
        std::string body = readFile(listFile);
        response = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }
    size_t sent = 0;
    while (sent < response.size()) {
        ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string profile, listFile;
    int fixedPort = 0;
    bool hang = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--remote-debugging-port=", 0) == 0) fixedPort = std::atoi(argument.c_str() + 24);
        if (argument == "--hang") hang = true;
        if (argument.rfind("--user-data-dir=", 0) == 0) profile = argument.substr(16);
        if (argument.rfind("--announce-in=", 0) == 0) profile = argument.substr(14);
        if (argument.rfind("--list=", 0) == 0) listFile = argument.substr(7);
    }
    if (profile.empty() || listFile.empty()) {
        std::fprintf(stderr, "usage: fake_devtools --user-data-dir=DIR|--announce-in=DIR --list=FILE\n");
        return 2;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(fixedPort));
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("fake_devtools");
        return 1;
    }
    int port = ntohs(address.sin_port);
    if (fixedPort == 0) std::ofstream(profile + "/DevToolsActivePort") << port << "\n/devtools/browser/fake\n";
    std::printf("port %d\n", port);
    std::fflush(stdout);

    std::vector<int> hungClients;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
        if (fds[1].revents & POLLIN) {
            int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                std::printf("request\n");
                std::fflush(stdout);
                // A hung browser: the connection stays open, unanswered.
                if (hang) {
                    hungClients.push_back(client);
                    continue;
                }
                answer(client, listFile);
                ::close(client);
            }
        }
    }
    ::close(listener);
    return 0;
}
