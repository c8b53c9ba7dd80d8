#include "app/program.h"

#include "windows/main/main_window.h"
#include "windows/secondary/config_viewer.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/splash_window.h"
#include "decor/classic_face.h"
#include "decor/message_box.h"
#include "decor/settings.h"
#include "platform/helper_silence.h"
#include "platform/toolkit.h"
#include "windows/main/options_memory.h"
#include "windows/main/setup_page.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

using namespace kestrune::windows;

namespace kestrune::app {

namespace {

bool fontFitPending = false; // applyLook(FontFit::AfterSplash) left it to fitFont()

} // namespace

Program::Program() = default;
Program::~Program() = default;

void Program::applyLook(FontFit fit)
{
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(new decor::ClassicStyle(classic));
    // The classic dialog font; until it is loaded (fitFont()), or where it is
    // not installed, a look-alike stands in.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    fontFitPending = true;
    if (fit == FontFit::Now)
        fitFont();
    // The classic grey of 1995's dialogs.
    QPalette palette = QApplication::style()->standardPalette();
    const QColor face(192, 192, 192);
    for (auto role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, face);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, face);
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Mid, QColor(128, 128, 128));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Base, face);
    QApplication::setPalette(palette);
}

void Program::fitFont()
{
    if (!fontFitPending)
        return;
    fontFitPending = false;
    QFont font = QApplication::font();
    // The face has whole pixels: at a scale between whole numbers
    // (1.25, 1.5, …) the stand-in draws the text at the scaled size.
    if (decor::loadClassicFace(QString::fromUtf8(decor::kClassicFontFile), qApp->devicePixelRatio())) {
        QApplication::setFont(decor::classicTextFont(font)); // the windows take the face just loaded
        return;
    }
    // The look-alikes run about a tenth wider than the classic bitmap font;
    // narrowed so, captions fit their tabs and sentences wrap where they did.
    if (!QFontInfo(font).exactMatch()) {
        font.setStretch(90);
        QApplication::setFont(font);
    }
}

QList<QSize> Program::windowSizes()
{
    QList<QSize> sizes;
    for (const decor::FramedWindow::Style& style :
         {Form5::frameStyle(), Form1::frameStyle(), Form2::frameStyle(), Form4::frameStyle(), Form3::frameStyle()})
        sizes.append(decor::FramedWindow::outerSize(style));
    return sizes;
}

bool Program::eventFilter(QObject* watched, QEvent* event)
{
    // The splash has painted: its first picture is on its way to the screen,
    // and what waited for it can run.
    if (watched == form5_.get() && event->type() == QEvent::Paint) {
        form5_->removeEventFilter(this);
        // Each in a turn of its own (what is posted while a turn runs waits for
        // the next one, and the window answers in between): the classic face,
        // then the splash's own loading (Form5 waits a turn for it), then the
        // main window. The splash shows for half a second before it offers
        // "Ok": time enough to make the main window, a piece per turn.
        later([this] {
            fitFont();
            later([this] {
                later([this] {
                    if (!form1_ && !quitting_)
                        makeMainWindow(new Form1(Form1::Making::InTurns));
                    later([this] { makeMainWindowPiece(); });
                });
            });
        });
    }
    return QObject::eventFilter(watched, event);
}

void Program::start()
{
    form5_ = std::make_unique<Form5>();
    connect(form5_.get(), &Form5::okClicked, this, &Program::showMainWindow);
    form5_->installEventFilter(this);
    form5_->show();
    // The only window there is: the keys work on it without a click first.
    platform::takeFocus(form5_->windowHandle());
}

void Program::makeMainWindow(Form1* window)
{
    form1_.reset(window);
    if (!memory_)
        memory_ = std::make_unique<OptionsMemory>();
    window->setOptionsMemory(memory_.get());
    connect(window, &Form1::viewConfigRequested, this, &Program::openViewer);
    connect(window, &Form1::helpRequested, this, &Program::openHelp);
    connect(window, &Form1::aboutRequested, this, &Program::openAbout);
    connect(window, &Form1::quitRequested, this, &Program::quit);
}

void Program::later(std::function<void()> step)
{
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void Program::makeMainWindowPiece()
{
    // Shown meanwhile ("Ok"), the window was finished then.
    if (form1_ && form1_->makeNextPiece())
        later([this] { makeMainWindowPiece(); });
}

void Program::showMainWindow()
{
    fitFont(); // should the splash never have painted
    if (!form1_)
        makeMainWindow(new Form1);
    form1_->show();
    form1_->raise();
    platform::takeFocus(form1_->windowHandle());
}

void Program::handOver(QWidget* shown)
{
    shown->show();
    shown->raise();
    platform::takeFocus(shown->windowHandle());
    if (form1_)
        form1_->hide();
}

void Program::openViewer()
{
    if (!form2_) {
        form2_ = std::make_unique<Form2>();
        // While the file is read: the window system's window, which its first
        // showing would make otherwise.
        later([this] {
            if (form2_ && !form2_->isVisible())
                form2_->winId();
        });
        connect(form2_.get(), &Form2::okClicked, this, &Program::showMainWindow);
        // The file is read on a worker thread; the viewer is shown once it has
        // been, in a turn of the event loop of its own after the text went in.
        connect(form2_.get(), &Form2::prepared, this, [this](const QString& problem) {
            if (!problem.isEmpty())
                decor::showProblem(form1_.get(), problem);
            else
                handOver(form2_.get());
        }, Qt::QueuedConnection);
    }
    // The main window holds the game folder; without it, the current folder.
    form2_->prepare(form1_ ? form1_->gamePath() : kestrune::NativePath(), form1_ ? form1_->gameProgram() : kestrune::NativePath());
}

void Program::openHelp()
{
    if (!form4_) {
        form4_ = std::make_unique<Form4>();
        connect(form4_.get(), &Form4::okClicked, this, &Program::showMainWindow);
    }
    handOver(form4_.get());
}

void Program::openAbout()
{
    if (!form3_) {
        form3_ = std::make_unique<Form3>();
        connect(form3_.get(), &Form3::okClicked, this, &Program::showMainWindow);
    }
    handOver(form3_.get());
}

void Program::quit()
{
    if (quitting_)
        return;
    // A save under way ends first, so that Kestrune.cfg is whole on disk
    // when the program has gone; one whose file system does not answer is
    // not waited for longer than the helper is.
    SetupPage* setup = form1_ ? form1_->setupPage() : nullptr;
    if (setup && setup->saving()) {
        if (!waitingForSave_) {
            waitingForSave_ = true;
            form1_->hide();
            connect(setup, &SetupPage::saveFinished, this, &Program::quit, Qt::QueuedConnection);
            QTimer::singleShot(platform::helperSilence() + std::chrono::seconds(1), this, [this] {
                if (form1_ && form1_->setupPage())
                    disconnect(form1_->setupPage(), nullptr, this, nullptr);
                waitingForSave_ = false;
                if (form1_ && form1_->setupPage() && form1_->setupPage()->saving())
                    form1_.reset(); // given up: its helper ends whenever the file system lets it
                quit();
            });
        }
        return;
    }
    quitting_ = true;
    // The options set now are remembered for the next start.
    if (form1_)
        form1_->keepOptions();
    // Main, viewer, about, help, splash; windows never shown were never created.
    // The request may come from inside a window's own handler, so the windows
    // go once control has returned to the event loop.
    for (QWidget* window : std::initializer_list<QWidget*>{form1_.release(), form2_.release(), form3_.release(),
                                                           form4_.release(), form5_.release()})
        if (window) {
            window->hide();
            window->deleteLater();
        }
    // The options' file is Kestrune's own, written and flushed to disk on a
    // thread of its own, which a busy disk can hold for a while: the program
    // ends once it is written, or once a helper would have been given up,
    // with its windows gone meanwhile.
    const auto written = [this] { return !memory_ || memory_->waitForWrites(std::chrono::milliseconds(0)); };
    if (written()) {
        QApplication::quit();
        return;
    }
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this,
            [poll, written, until = std::chrono::steady_clock::now() + platform::helperSilence()] {
                if (written() || std::chrono::steady_clock::now() >= until) {
                    poll->stop();
                    QApplication::quit();
                }
            });
    poll->start(10);
}

} // namespace kestrune::app
