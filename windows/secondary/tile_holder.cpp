#include "windows/secondary/tile_holder.h"

#include "decor/accessible.h"
#include "decor/drawing.h"

#include <QLabel>

namespace kestrune::windows {

namespace {

class TileHolder : public QLabel {
public:
    using QLabel::QLabel;
};

} // namespace

QLabel* makeTileHolder(QWidget* parent, const char* name, const QPoint& topLeft, HolderBorder border)
{
    auto* holder = new TileHolder(parent);
    holder->setObjectName(QLatin1String(name));
    holder->setFocusPolicy(Qt::StrongFocus);
    // Out of sight, there for the focus order: nothing for a screen reader.
    decor::setAccessibleBlank(holder, true);
    const int edge = border == HolderBorder::Sunken ? 2 : 0;
    if (border == HolderBorder::Sunken)
        holder->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    const QPixmap& tile = decor::stoneTile();
    holder->setPixmap(decor::screenPicture(tile));
    // Sized to its picture; without one, to the tile's usual 128 × 128.
    const QSize picture = tile.isNull() ? QSize(128, 128) : tile.deviceIndependentSize().toSize();
    holder->setGeometry(QRect(topLeft, picture + QSize(2 * edge, 2 * edge)));
    return holder;
}

} // namespace kestrune::windows
