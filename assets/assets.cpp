/*
 * Builds the icon from fixed-size PNGs or one SVG, chosen at compile time.
 */
#include "assets/assets.h"

namespace kestrune::assets {

QIcon programIcon()
{
#ifdef KESTRUNE_ICON_RENDERINGS
    QIcon icon;
    // Size 16, for example, registers :/assets/icon-16.png as 16x16.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icon-%1.png").arg(size), QSize(size, size));
    return icon;
#else
    return QIcon(QStringLiteral(":/assets/icon.svg"));
#endif
}

} // namespace kestrune::assets
