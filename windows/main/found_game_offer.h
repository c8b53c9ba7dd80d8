#pragma once
// Offers the game folders found on a first start: one folder as a question
// ("Shadow Warrior was found in <folder>. Use it?", Yes by default), several as
// a short list with the first selected, where Return chooses. A folder that
// holds only the game's data is named with the port that will start it
// ("<folder> (with VoidSW, /usr/bin/voidsw)"). The offer does not block the
// event loop; chosen runs with the game picked, and only then.

#include "windows/main/game_search.h"

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace kestrune::windows {

// A folder whose name is not UTF-8 is shown with replacement marks; chosen
// gets it as the file system names it.
QDialog* offerFoundGames(QWidget* parent, const std::vector<FoundGame>& found,
                         std::function<void(const FoundGame&)> chosen);

} // namespace kestrune::windows
