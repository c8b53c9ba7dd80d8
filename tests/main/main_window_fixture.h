#pragma once
// A main window over a real game folder in a temporary directory, with its own
// Kestrune.cfg in the current directory.

#include "decor/geometry.h"
#include "decor/settings.h"
#include "platform/launcher.h"
#include "standin_run.h"
#include "windows/main/folder_list.h"
#include "windows/main/main_window.h"
#include "windows/main/options_page.h"
#include "windows/main/setup_page.h"

#include <QApplication>
#include <QDir>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <memory>

using namespace kestrune::windows;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(", ").toStdString(); }

namespace kestrune::testing {

// Stands in for the desktop's web browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

// The texts of a list's rows.
inline QStringList itemTexts(const QAbstractItemView* list)
{
    QStringList texts;
    const QAbstractItemModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i)
        texts << model->index(i, 0).data().toString();
    return texts;
}

inline void doubleClickItem(QAbstractItemView* list, const QString& text)
{
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollTo(found.first());
    const QRect r = list->visualRect(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Waits until the lists have read what they were asked to read, and the
// program "here" starts has been looked up.
inline bool listsSettle(Form1& form)
{
    return QTest::qWaitFor(
        [&form] {
            return !form.setupPage()->folderList()->isReading() && !form.optionsPage()->mapsPending()
                && !form.setupPage()->portsPending() && !form.launcher()->lookingUp();
        },
        10000);
}

// The stand-in game under a port's name in folder: "voidsw", "sw" (jfsw:
// its file holds jfsw's title), "sw?" (a sw of some other program).
inline void installPort(const std::filesystem::path& folder, std::string name)
{
    const bool jfsw = name == "sw";
    if (name == "sw?")
        name = "sw";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KESTRUNE_STANDIN, folder / name, std::filesystem::copy_options::overwrite_existing);
    if (jfsw)
        std::ofstream(folder / name, std::ios::binary | std::ios::app) << "JFShadowWarrior";
}

// Opens folder in the folder list and waits until it is shown (or failed).
inline bool openFolder(FolderList* list, const QString& folder)
{
    list->setPath(folder);
    return QTest::qWaitFor([list] { return !list->isReading(); }, 10000);
}

// Runs the event loop until what was posted to it before this call has been
// handled (a window's queued work after it was shown, say): one thread's
// posted events are handled in the order they were posted.
inline bool postedWorkDone(int ms = 10000)
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, ms);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = makeTempDir("kestrune-main");
        game_ = root_ / "Shadow Warrior";
        std::filesystem::create_directories(game_);
        for (const char* name : {"b.map", "A.MAP", "c.Map", "notes.txt", "map"})
            std::ofstream(game_ / name) << "demo";
        std::filesystem::create_directories(game_ / "folder.map");
        std::filesystem::copy_file(KESTRUNE_STANDIN, game_ / "sw.exe");
        std::ofstream(game_ / "sw.cfg") << "[Setup]\r\n";
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
        writeConfig("\"" + gameFolder().toStdString() + "\"\r\n");
    }

    void TearDown() override
    {
        closeProblems();
        form_.reset();
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void writeConfig(const std::string& bytes) { std::ofstream(root_ / "Kestrune.cfg", std::ios::binary) << bytes; }

    QString gameFolder() const { return QString::fromStdString(game_.string()) + QDir::separator(); }

    Form1& form()
    {
        if (!form_) {
            form_ = std::make_unique<Form1>();
            form_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
            EXPECT_TRUE(listsSettle(*form_));
        }
        return *form_;
    }

    template <class W> W* child(const char* name)
    {
        W* w = form().findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The tooltip of "here", once the program it names has been looked up.
    QString shownCommand()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form().launcher()->lookingUp(); }, 10000));
        return form().commandText();
    }

    // "Save changes" clicked, and the save it starts (in a helper) ended.
    void clickSave()
    {
        QTest::mouseClick(child<QPushButton>("Command5"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form().setupPage()->saving(); }, 15000)) << "the save never ended";
    }

    // The problems of the starts asked for, once they are worked out; closed.
    QStringList startProblems()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return form().launcher()->pending() == 0; }, 10000));
        return closeProblems();
    }

    // The texts of the problem messages on screen; they are closed.
    static QStringList closeProblems()
    {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "problem" && box->isVisible()) {
                texts << box->text();
                box->close();
            }
        QApplication::processEvents();
        return texts;
    }

    std::filesystem::path root_;
    std::filesystem::path game_;
    std::filesystem::path previous_;
    std::unique_ptr<Form1> form_;
};

} // namespace kestrune::testing
