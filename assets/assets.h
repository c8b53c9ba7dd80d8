#pragma once
// The pictures live in the resource system under :/assets/.

#include <QIcon>

namespace kestrune::assets {

// The program's icon: the drawing itself where Qt reads SVG, its renderings
// from 16 to 256 pixels where it does not (Windows).
QIcon programIcon();

} // namespace kestrune::assets
