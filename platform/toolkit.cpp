#include "platform/toolkit.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <cstdlib>

namespace kestrune::platform {

void preferX11OnWayland()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("WAYLAND_DISPLAY") && set("DISPLAY") && !set("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool openAddress(const QString& address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

} // namespace kestrune::platform
