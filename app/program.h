#pragma once
// The program's five windows and how they hand over to each other. The main
// window is made while the splash is on screen; the others the first time
// they are shown. Afterwards a window is only hidden and shown.

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kestrune::windows {
class Form1;
class Form2;
class Form3;
class Form4;
class Form5;
class OptionsMemory;
} // namespace kestrune::windows

namespace kestrune::app {

using windows::Form1;
using windows::Form2;
using windows::Form3;
using windows::Form4;
using windows::Form5;

class Program : public QObject {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    // Applies the look every window shares: style, palette, font. Call once,
    // after the QApplication exists. Telling whether the classic font is
    // installed or a wider look-alike stands in needs the font database, the
    // slowest part of a start; with FontFit::AfterSplash that waits until the
    // splash is on screen (start()), which shows no text before then.
    enum class FontFit { Now, AfterSplash };
    static void applyLook(FontFit fit = FontFit::Now);

    // The five windows' outer sizes in pixels: splash, main, viewer, help, about.
    static QList<QSize> windowSizes();

    // Shows the splash. Once it has painted, the main window is made while it
    // is on screen, a piece per turn of the event loop (Form1::Making::InTurns),
    // so that "Ok" only shows it.
    void start();

    Form1* mainWindow() const { return form1_.get(); }
    Form2* viewer() const { return form2_.get(); }
    Form3* about() const { return form3_.get(); }
    Form4* help() const { return form4_.get(); }
    Form5* splash() const { return form5_.get(); }

    void showMainWindow();
    void openViewer();
    void openHelp();
    void openAbout();
    void quit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void fitFont();
    // Runs step in a later turn of the event loop.
    void later(std::function<void()> step);
    void makeMainWindow(Form1* window);
    void makeMainWindowPiece();
    void handOver(QWidget* shown);

    std::unique_ptr<Form5> form5_;
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<Form2> form2_;
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<Form4> form4_;
    std::unique_ptr<windows::OptionsMemory> memory_; // the start options remembered per game folder
    bool quitting_ = false;
    bool waitingForSave_ = false; // the end waits for a save under way
};

} // namespace kestrune::app
