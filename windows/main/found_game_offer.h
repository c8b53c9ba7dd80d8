#pragma once
// Offers the game folders found on a first start: one folder as a question
// ("Shadow Warrior was found in <folder>. Use it?", Yes by default), several as
// a short list with the first selected, where Return chooses. The offer does
// not block the event loop; chosen runs with the folder picked, and only then.

#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

QDialog* offerFoundGames(QWidget* parent, const QStringList& folders, std::function<void(const QString&)> chosen);
