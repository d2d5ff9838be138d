#include "platform/real_services.h"

#include <cstdlib>
#include <memory>

#include "base/globals.h"
#include "platform/browser/browser_automation.h"
#include "platform/gnome/shell_windows.h"
#include "platform/hyprland/hyprland_windows.h"
#include "platform/kwin/kwin_windows.h"
#include "platform/linux/proc_process_table.h"
#include "platform/linux/responsible_process.h"
#include "platform/real/audio_server_choice.h"
#include "platform/real/merged_desktop.h"
#include "platform/secret/libsecret_store.h"
#include "platform/sway/sway_windows.h"
#include "platform/x11/x11_desktop.h"

namespace quorvel::platform {

void prepareEnvironment() {
    // pw_stream reads these: a stream of ours must never follow them.
    unsetenv("PIPEWIRE_NODE");
    unsetenv("PIPEWIRE_AUTOCONNECT");
}

Services realServices() {
    Services services;
    services.audio = makeAudioHardware(chooseAudioServer());
    services.processes = std::make_shared<ProcProcessTable>();
    // The compositor's own window list, where the session has one we speak.
    std::vector<std::shared_ptr<NativeWindowSource>> windowSources;
    if (const char* swaySocket = std::getenv("SWAYSOCK"); swaySocket && *swaySocket)
        windowSources.push_back(std::make_shared<sway::SwayWindows>(swaySocket));
    if (const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE"); signature && *signature) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (auto socket = hyprland::requestSocket(runtime ? runtime : "", signature))
            windowSources.push_back(std::make_shared<hyprland::HyprlandWindows>(*socket));
    }
    if (kwin::plasmaSession()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (auto bus = kwin::sessionBusAddress(); !bus.empty())
            windowSources.push_back(std::make_shared<kwin::KWinWindows>(bus, runtime && *runtime ? runtime : "/tmp"));
    }
    // GNOME Shell through the project's extension, where it is enabled, and
    // only in a session that says it is GNOME.
    if (gnome::gnomeSession(std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("DESKTOP_SESSION")))
        if (auto bus = gnome::sessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")))
            windowSources.push_back(std::make_shared<gnome::ShellWindows>(*bus));
    auto desktop = std::make_shared<MergedDesktop>(std::make_shared<x11::X11Desktop>(), std::move(windowSources));
    services.desktop = desktop;
    services.automation = std::make_shared<browser::BrowserAutomation>(desktop, browserTable());
    services.secrets = std::make_shared<LibsecretStore>();
    return services;
}

ResponsibleFunction responsibleResolver() { return &responsibleProcess; }

}  // namespace quorvel::platform
