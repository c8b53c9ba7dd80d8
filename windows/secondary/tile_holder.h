#pragma once
// The picture box that holds a window's background tile. It lies outside the
// visible area and is only the source of the tile and of its size; like any
// picture box it takes part in the focus order.

class QLabel;
class QPoint;
class QWidget;

namespace kestrune::windows {

enum class HolderBorder { None, Sunken }; // a sunken 3D border is 2 pixels each side

// The holder at topLeft (pixels), sized to the tile plus its border.
QLabel* makeTileHolder(QWidget* parent, const char* name, const QPoint& topLeft, HolderBorder border);

} // namespace kestrune::windows
