#include "support/headless_gnome_shell.h"

#include <gio/gio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

const char* kBusPolicy = R"(
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

void writeBusConfig(const std::string& path, const std::string& type, const std::string& socket,
                    const std::string& services) {
    std::ofstream(path) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n  <type>"
                        << type << "</type>\n  <listen>unix:path=" << socket << "</listen>\n  <servicedir>" << services
                        << "</servicedir>" << kBusPolicy;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// True when `name` has an owner on the bus at `address`.
bool nameOwned(const std::string& address, const char* name) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    bool owned = false;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

void stop(std::unique_ptr<Child>& child) {
    if (!child) return;
    ::kill(child->pid(), SIGTERM);
    if (!child->wait(std::chrono::seconds(10))) child->kill();
    child.reset();
}

}  // namespace

bool headlessGnomeShellPossible() {
    return ::access("/usr/bin/gnome-shell", X_OK) == 0 && ::access("/usr/bin/dbus-daemon", X_OK) == 0 &&
           ::access("/usr/bin/setpriv", X_OK) == 0;
}

int gnomeShellMajorVersion() {
    std::smatch match;
    std::string text = commandOutput("gnome-shell --version 2>/dev/null");
    if (!std::regex_search(text, match, std::regex("GNOME Shell ([0-9]+)"))) return 0;
    return std::stoi(match[1]);
}

HeadlessGnomeShell::HeadlessGnomeShell(const std::string& extensionFolder) {
    char pattern[] = "/tmp/quorvel-gnome-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    runtime_ = folder_ + "/runtime";
    std::string home = folder_ + "/home";
    std::string uuid = std::filesystem::path(extensionFolder).filename();
    std::error_code error;
    std::filesystem::create_directories(home + "/.config/glib-2.0/settings", error);
    std::filesystem::create_directories(home + "/.local/share/gnome-shell/extensions", error);
    std::filesystem::create_directory(runtime_, error);
    std::filesystem::create_directory(folder_ + "/no-services", error);
    std::filesystem::copy(extensionFolder, home + "/.local/share/gnome-shell/extensions/" + uuid,
                          std::filesystem::copy_options::recursive, error);
    if (error) {
        problem_ = "cannot install the extension from " + extensionFolder + ": " + error.message();
        return;
    }
    // The keyfile backend reads settings without dconf's service.
    std::ofstream(home + "/.config/glib-2.0/settings/keyfile")
        << "[org/gnome/shell]\nenabled-extensions=['" << uuid << "']\n";
    if (::chmod(runtime_.c_str(), 0700) != 0) {
        problem_ = "cannot make the runtime folder private";
        return;
    }
    writeBusConfig(folder_ + "/system.conf", "system", runtime_ + "/system_bus_socket", folder_ + "/no-services");
    writeBusConfig(folder_ + "/session.conf", "session", runtime_ + "/bus", folder_ + "/no-services");

    environment_ = {"PATH=/usr/bin:/bin",
                    "HOME=" + home,
                    "XDG_RUNTIME_DIR=" + runtime_,
                    "XDG_CONFIG_HOME=" + home + "/.config",
                    "XDG_DATA_HOME=" + home + "/.local/share",
                    "GSETTINGS_BACKEND=keyfile",
                    "DBUS_SESSION_BUS_ADDRESS=" + sessionBus(),
                    "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + runtime_ + "/system_bus_socket"};
    systemBus_ = startShellProcess("system-bus.log", {"dbus-daemon", "--nofork", "--config-file=" + folder_ + "/system.conf"});
    sessionBus_ = startShellProcess("session-bus.log", {"dbus-daemon", "--nofork", "--config-file=" + folder_ + "/session.conf"});
    if (!waitFor("the private buses", 10, [&] {
            return std::filesystem::exists(runtime_ + "/bus") &&
                   std::filesystem::exists(runtime_ + "/system_bus_socket");
        }))
        return;
    shell_ = startShellProcess("gnome-shell.log",
                           {"gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x800"});
    // The shell is up, with its extensions enabled, once the extension's
    // name is owned; mutter has named its X display by then.
    if (!waitFor("the extension's bus name", 90, [&] { return nameOwned(sessionBus(), "org.quorvel.AudioWindows"); }))
        return;
    std::smatch match;
    std::string log = fileText(folder_ + "/gnome-shell.log");
    if (!std::regex_search(log, match, std::regex("Using public X11 display (:[0-9]+)"))) {
        problem_ = "the shell named no X display:\n" + log;
        return;
    }
    display_ = match[1];
    if (std::regex_search(log, match, std::regex("Using Wayland display name '([^'/]+)'"))) wayland_ = match[1];
    for (const auto& entry : std::filesystem::directory_iterator(runtime_, error))
        if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) authority_ = entry.path();
}

std::unique_ptr<Child> HeadlessGnomeShell::startShellProcess(const std::string& log,
                                                             const std::vector<std::string>& command) {
    // Its output goes to a file: a pipe nobody reads would stall it.
    std::vector<std::string> argv{"sh", "-c", "exec \"$@\" >'" + folder_ + "/" + log + "' 2>&1", "sh", "env", "-i"};
    argv.insert(argv.end(), environment_.begin(), environment_.end());
    // Killed with the test, also when the test is aborted.
    argv.insert(argv.end(), {"setpriv", "--pdeathsig", "KILL"});
    argv.insert(argv.end(), command.begin(), command.end());
    return std::make_unique<Child>(argv);
}

bool HeadlessGnomeShell::waitFor(const std::string& what, int seconds, const std::function<bool()>& condition) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        for (auto* child : {systemBus_.get(), sessionBus_.get(), shell_.get()})
            if (child && child->wait(std::chrono::milliseconds(0))) {
                problem_ = "a process ended while waiting for " + what;
                break;
            }
        if (!problem_.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // polls a condition, bounded by the deadline
    }
    if (problem_.empty()) problem_ = "no " + what + " within " + std::to_string(seconds) + " s";
    problem_ += "\n" + fileText(folder_ + "/gnome-shell.log") + fileText(folder_ + "/session-bus.log") +
                fileText(folder_ + "/system-bus.log");
    return false;
}

HeadlessGnomeShell::~HeadlessGnomeShell() {
    stop(shell_);  // Xwayland, its child, goes with it
    stop(sessionBus_);
    stop(systemBus_);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::string HeadlessGnomeShell::sessionBus() const { return "unix:path=" + runtime_ + "/bus"; }

std::vector<std::string> HeadlessGnomeShell::clientEnvironment() const {
    // An absolute WAYLAND_DISPLAY leaves XDG_RUNTIME_DIR to the audio session.
    return {"WAYLAND_DISPLAY=" + runtime_ + "/" + wayland_, "DISPLAY=" + display_, "XAUTHORITY=" + authority_,
            "DBUS_SESSION_BUS_ADDRESS=" + sessionBus(), "XDG_CURRENT_DESKTOP=GNOME"};
}

}  // namespace quorvel::testing
