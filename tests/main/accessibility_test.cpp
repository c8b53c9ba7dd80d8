// What a screen reader gets from the real windows: a name and a role for the
// tab control, its tabs and pages, the "here" link, "C" and every label.

#include "main_window_fixture.h"

#include "platform/game_watch.h"
#include "platform/launcher.h"
#include "windows/main/run_page.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/splash_window.h"
#include "quiet_environment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace kestrune::windows;

using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

// Qt caches the interface and owns it, so callers must not delete it. Asking again for the same
// living object gives the same pointer, which lets the tests compare interfaces with EXPECT_EQ.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
    return iface;
}

QString name(QAccessibleInterface* iface) { return iface->text(QAccessible::Name); }

// Goes through the action interface, as assistive software does, and sends no mouse event. A
// failed ASSERT leaves only this helper; the calling test runs on.
void press(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
}

// Every label, button and check box below iface has a name, and its role.
void expectNamedControls(QAccessibleInterface* iface, const std::string& where)
{
    // Walks the whole tree depth first. The interface passed in is not checked itself, only what
    // lies below it, and children of other roles are passed through without a check of their own.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* c = iface->child(i);
        ASSERT_NE(c, nullptr);
        const QAccessible::Role role = c->role();
        if (role == QAccessible::StaticText || role == QAccessible::Button || role == QAccessible::CheckBox
            || role == QAccessible::Link) {
            // An interface need not stand for a QObject, so object() is tested for null before its
            // name goes into the failure text.
            EXPECT_FALSE(name(c).isEmpty())
                << where << ": " << (c->object() ? c->object()->objectName().toStdString() : "");
        }
        expectNamedControls(c, where);
    }
}

class AccessibilityTest : public MainWindowTest { };

} // namespace

// The tree expected is the list, four tabs under it, and one page under each tab. Links are
// checked in both directions, since a reader walks up from a control as well as down to it.
TEST_F(AccessibilityTest, TheTabControlIsAPageTabListOfTabsHoldingTheirPages)
{
    form();
    auto* tabs = child<TabControl>("SSTab1");
    QAccessibleInterface* list = accessible(tabs);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_FALSE(name(list).isEmpty());
    ASSERT_EQ(list->childCount(), 4);

    const char* const captions[] = {"Run Shadow Warrior", "Options", "Setup", "Exit"};
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(name(tab), captions[i]);
        EXPECT_EQ(tab->parent(), list);
        EXPECT_EQ(list->indexOfChild(tab), i);
        // Only the first tab may be selected before anything is pressed.
        EXPECT_EQ(tab->state().selected, i == 0);
        // Accessible rectangles are in screen coordinates, so the control's own rectangle is
        // mapped to the screen before the two are compared.
        EXPECT_TRUE(QRect(tabs->mapToGlobal(QPoint(0, 0)), tabs->size()).contains(tab->rect())) << i;
        // The reverse lookup: the point at a tab's centre must lead back to that tab, not to the
        // page under it.
        EXPECT_EQ(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);

        ASSERT_EQ(tab->childCount(), 1);
        QAccessibleInterface* page = tab->child(0);
        EXPECT_EQ(page, accessible(tabs->page(i)));
        EXPECT_EQ(page->role(), QAccessible::PropertyPage);
        EXPECT_EQ(name(page), captions[i]);
        EXPECT_EQ(page->parent(), tab);
        EXPECT_EQ(tab->indexOfChild(page), 0);
        expectNamedControls(page, captions[i]);
    }

    // A screen reader's press on a tab turns to its page.
    press(list->child(2));
    // Read straight after the press, with no event loop in between, so the page must turn within
    // doAction itself.
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_TRUE(list->child(2)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    // The focus goes to the tab control as a whole, but the reader must be told of the current
    // tab, here the one just pressed.
    tabs->setFocus();
    EXPECT_EQ(list->focusChild(), list->child(2));
}

TEST_F(AccessibilityTest, TheHereLinkTheCButtonAndTheLabels)
{
    Form1& f = form();
    QAccessibleInterface* here = accessible(child<QWidget>("Label3"));
    EXPECT_EQ(here->role(), QAccessible::Link);
    EXPECT_EQ(name(here), "here");
    // Pressing it is a click on "here": with no game in the folder, the message says so.
    f.setGame(kestrune::NativePath((root_ / "no game").string() + "/"), {});
    // The spy has to be connected before the press, as it records only signals sent after that.
    QSignalSpy clicked(f.runPage(), &RunPage::hereClicked);
    press(here);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(startProblems().size(), 1);

    QAccessibleInterface* c = accessible(child<QPushButton>("Command6"));
    EXPECT_EQ(c->role(), QAccessible::Button);
    EXPECT_EQ(name(c), "C");
    // A single letter tells a listener nothing about the button, so a description is required
    // besides the name.
    EXPECT_FALSE(c->text(QAccessible::Description).isEmpty());
    // Moved off its place first, so that reaching the centre later can be put down to the press.
    f.move(f.pos() + QPoint(40, 30));
    press(c); // as a click, a moment later
    const QPoint centred = kestrune::decor::centredPosition(f.screen()->geometry(), f.size());
    // Polls for up to ten seconds and stops as soon as the position matches.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pos() == centred; }, 10000));

    struct Named {
        const char* control;
        QAccessible::Role role;
        QString name;
    };
    // Names are compared whole, so runs of blanks, trailing blanks and spelling count. A changed
    // caption in the window needs the same change here.
    const Named named[] = {
        {"Label1", QAccessible::StaticText, "Kestrune"},
        {"Label2", QAccessible::StaticText, "To run Shadow Warrior click         ! "},
        {"Label4", QAccessible::StaticText, "I hope you were paying attention!"},
        {"Label5", QAccessible::StaticText, "Current path is:"},
        {"Label6", QAccessible::StaticText, "Were is Sw.exe?"},
        {"Label8", QAccessible::StaticText, "Skill level        (1-4)"},
        {"TestPath", QAccessible::StaticText, gameFolder()},
        {"nometers", QAccessible::CheckBox, "Don't show air or boss meter bars in game"},
        {"usemap", QAccessible::CheckBox, "Use map"},
        {"Command5", QAccessible::Button, "Save changes"},
        {"Command2", QAccessible::Button, "Sayonara"},
    };
    for (const Named& n : named) {
        QAccessibleInterface* iface = accessible(child<QWidget>(n.control));
        EXPECT_EQ(iface->role(), n.role) << n.control;
        EXPECT_EQ(name(iface), n.name) << n.control;
    }
}

// A screen reader's press on "here" starts the game, as a click does.
TEST_F(AccessibilityTest, PressingHereStartsTheGame)
{
    const fs::path record = root_ / "record.txt";
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_RECORD", record.c_str());
    kestrune::testing::setEnvironment("XDG_STATE_HOME", (root_ / "state").c_str());
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_SECONDS", "1"); // then it ends by itself
    Form1& f = form();
    QAccessibleInterface* here = accessible(child<QWidget>("Label3"));
    EXPECT_TRUE(here->state().focusable);
    QSignalSpy ended(f.launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
    press(here);
    Recorded rec;
    EXPECT_TRUE(waitFor([&] { return readRecord(record, rec); }));
    EXPECT_EQ(rec.workingFolder, game_.string());
    EXPECT_EQ(rec.arguments, std::vector<std::string> {"-level1"});
    EXPECT_TRUE(closeProblems().isEmpty());
    EXPECT_TRUE(ended.wait(15000)) << "the game ends";
    for (const char* name : {"KESTRUNE_STANDIN_RECORD", "XDG_STATE_HOME", "KESTRUNE_STANDIN_SECONDS"})
        kestrune::testing::unsetEnvironment(name);
}

TEST_F(AccessibilityTest, TheSplashsDrawnNameReadsAsOneWord)
{
    Form5 splash;
    splash.show();
    // The first letter, which shows first, is read as the whole name; the
    // other seven are drawn pieces of it, blank to a screen reader.
    const QList<QWidget*>& letters = splash.letters();
    ASSERT_EQ(letters.size(), 8);
    QAccessibleInterface* first = accessible(letters[0]);
    EXPECT_EQ(first->role(), QAccessible::StaticText);
    EXPECT_EQ(name(first), "Kestrune");
    for (qsizetype i = 1; i < letters.size(); ++i) {
        QAccessibleInterface* iface = accessible(letters[i]);
        EXPECT_EQ(iface->role(), QAccessible::Whitespace) << letters[i]->objectName().toStdString();
        EXPECT_TRUE(name(iface).isEmpty()) << letters[i]->objectName().toStdString();
    }
    QAccessibleInterface* version = accessible(splash.version());
    EXPECT_EQ(version->role(), QAccessible::StaticText);
    EXPECT_EQ(name(version), "v1.3");
    // The captions are given right after the splash's first paint (they show
    // at the tenth tick); the first one would wait for the session bus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !name(accessible(splash.findChild<QWidget*>("Label1"))).isEmpty(); }, 5000));
    EXPECT_EQ(name(accessible(splash.findChild<QWidget*>("Label1"))),
              "Front-End for Shadow Warrior Shareware and Full version.  ");

    // What the window reads as text, all of it: no letter alone.
    while (!splash.command1()->isVisible())
        splash.timer1Tick();
    QStringList texts;
    std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* iface) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* c = iface->child(i);
            if (c->role() == QAccessible::StaticText && !c->state().invisible)
                texts << name(c);
            collect(c);
        }
    };
    collect(accessible(&splash));
    texts.sort();
    EXPECT_EQ(texts, (QStringList {"Front-End for Shadow Warrior Shareware and Full version.  ", "Kestrune", "R", "v1.3"}));
}

// The lists and text boxes are named by what they hold or by the label they
// sit in; the controls out of sight that are there only for the classic
// focus order (the tile holders, Dummy) are blank and not showing, and keep
// their places in that order.
TEST_F(AccessibilityTest, EveryControlHasANameAndThoseOutOfSightAreSkipped)
{
    Form1& f = form();
    struct Named {
        const char* control;
        QAccessible::Role role;
        const char* name;
    };
    const Named named[] = {
        {"Mapper", QAccessible::List, "Maps"},
        {"Level", QAccessible::EditableText, "Start level"},
        {"Skills", QAccessible::EditableText, "Skill level"},
        {"Dir1", QAccessible::List, "Folders"},
        {"File1", QAccessible::List, "Files"},
        {"TitleBars", QAccessible::Grouping, "Kestrune"},
    };
    for (const Named& n : named) {
        QAccessibleInterface* iface = accessible(child<QWidget>(n.control));
        EXPECT_EQ(iface->role(), n.role) << n.control;
        EXPECT_EQ(name(iface), n.name) << n.control;
    }
    // The drive list: on Linux a drop-down list's name is its value, and its
    // label is what names it.
    auto* drive = child<QWidget>("Drive1");
    QAccessibleInterface* drives = accessible(drive);
    EXPECT_EQ(drives->role(), QAccessible::ComboBox);
    EXPECT_EQ(drive->accessibleName(), "Drive");
    QStringList labels;
    for (const auto& [label, relation] : drives->relations(QAccessible::Label))
        labels << name(label);
    EXPECT_EQ(labels, QStringList {"Drive"});
    for (const char* skipped : {"Picture1", "Dummy"}) {
        QWidget* w = child<QWidget>(skipped);
        QAccessibleInterface* iface = accessible(w);
        EXPECT_EQ(iface->role(), QAccessible::Whitespace) << skipped;
        EXPECT_TRUE(name(iface).isEmpty()) << skipped;
        EXPECT_TRUE(iface->state().offscreen) << skipped;
        EXPECT_TRUE(iface->state().focusable) << skipped;
        EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << skipped;
    }
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>("Picture1")) << "the window opens with the focus on it";

    // Every page in turn, its lists shown: whatever takes the focus and shows
    // has a name.
    child<QPushButton>("Command8")->click();
    child<QWidget>("usemap")->setProperty("checked", true);
    child<QWidget>("Mapper")->setEnabled(true);
    auto* tabs = child<TabControl>("SSTab1");
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                QAccessibleInterface* c = iface->child(i);
                const QAccessible::State state = c->state();
                const auto* w = qobject_cast<QWidget*>(c->object());
                if (w && state.focusable && !state.invisible && !state.offscreen && w->isVisible()) {
                    EXPECT_FALSE(name(c).isEmpty()) << "page " << page << ": " << w->objectName().toStdString();
                }
                if (c->role() != QAccessible::List && c->role() != QAccessible::ComboBox)
                    walk(c); // a list's rows are named by their texts
            }
        };
        walk(accessible(&f));
    }
}
