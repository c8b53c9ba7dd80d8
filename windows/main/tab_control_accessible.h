#pragma once
// How screen readers see the tab control: a page tab list whose children are
// the tabs, named by their captions; each tab holds its page, a property page
// of the same name.

namespace kestrune::windows {

class TabControl;

namespace TabControlAccessible {

void install();
// Tells a screen reader that the selected tab changed.
void selectionChanged(TabControl* tabs);

} // namespace TabControlAccessible

} // namespace kestrune::windows
