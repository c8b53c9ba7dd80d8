// The game folder store on Windows: real files under names that need UTF-16,
// CR LF kept as it is, and an existing file replaced in one step.

#include "core/file_io.h"
#include "core/game_folder_store.h"
#include "core/utf8.h"
#include "platform/win/win_text.h"
#include "win_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::platform;
using namespace kestrune::testing;

namespace {

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(toWide(folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(toUtf8(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

} // namespace

TEST(WindowsGameFolderStore, StoresAndReadsBackWindowsFolders)
{
    // The file itself lies in a folder whose name only UTF-16 can hold.
    TempDir dir("kestrune store \xC3\xBC \xE5\xBD\xB1");
    const fs::path cfg = dir.path() / kConfigFileName;
    const std::string folders[] = {
        "C:\\GAMES\\SW\\",
        "D:\\",
        "C:\\Program Files (x86)\\Shadow Warrior\\",
        "C:\\Spiele\\Schattenkrieger \xC3\xBC\\\xE5\xBD\xB1\\",
        "\\\\server\\games\\sw\\",
        "",
    };
    for (const std::string& folder : folders) {
        ASSERT_EQ(storeGameFolder(cfg, NativePath(folder)), "") << folder;
        EXPECT_EQ(readBytes(cfg), "\"" + folder + "\"\r\n") << folder;
        const FolderRead back = readGameFolder(cfg);
        EXPECT_EQ(back.gamePath.bytes(), folder);
        EXPECT_EQ(back.error, "");
    }
    // Found by its wide name, and nothing left beside it.
    EXPECT_EQ(filesIn(dir.utf8()), std::vector<std::string>{"Kestrune.cfg"});
    EXPECT_NE(GetFileAttributesW(toWide(dir.utf8() + "\\Kestrune.cfg").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsGameFolderStore, ReplacesTheFileOrLeavesItAsItWas)
{
    TempDir dir("kestrune-store");
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath("C:\\GAMES\\SW\\")), "");
    ASSERT_EQ(storeGameFolder(cfg, NativePath("D:\\")), ""); // over an existing file
    EXPECT_EQ(readGameFolder(cfg).gamePath.bytes(), "D:\\");

    // Another program holding the file open without letting it be deleted
    // keeps it from being replaced.
    const HANDLE held = CreateFileW(toWide(pathToUtf8(cfg)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error = storeGameFolder(cfg, NativePath("E:\\elsewhere\\"));
    CloseHandle(held);
    EXPECT_NE(error.find(pathToUtf8(cfg)), std::string::npos) << error;
    EXPECT_EQ(readBytes(cfg), "\"D:\\\"\r\n");
    EXPECT_EQ(filesIn(dir.utf8()), std::vector<std::string>{"Kestrune.cfg"});
}

TEST(WindowsGameFolderStore, RemovesOnlyWhatKilledSavesLeft)
{
    TempDir dir("kestrune-stale");
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath("C:\\GAMES\\SW\\")), "");
    struct Left {
        fs::path path;
        bool folder;
        bool old;
        bool removed;
    };
    const Left left[] = {
        {temporaryFileFor(cfg, 1), false, true, true}, // a killed save's file
        {temporaryFileFor(cfg, 2), false, false, false}, // written moments ago
        {temporaryFileFor(cfg, 3), false, true, false}, // held open by a save at work
        {temporaryFileFor(cfg, 4), true, true, false}, // a folder
        {dir.path() / ".Kestrune.cfg.1234abc", false, true, false}, // a name that only resembles one
    };
    for (const Left& l : left) {
        if (l.folder)
            fs::create_directory(l.path);
        else
            std::ofstream(l.path, std::ios::binary) << "left";
        if (l.old) { // an hour ago; a folder opens only with backup semantics
            const HANDLE h = CreateFileW(l.path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << pathToUtf8(l.path);
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER t {{now.dwLowDateTime, now.dwHighDateTime}};
            t.QuadPart -= 3600ull * 10'000'000;
            const FILETIME then {t.LowPart, t.HighPart};
            EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
            CloseHandle(h);
        }
    }
    const HANDLE held
        = CreateFileW(left[2].path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error = storeGameFolder(cfg, NativePath("D:\\"));
    CloseHandle(held);
    EXPECT_EQ(error, "");
    EXPECT_EQ(readGameFolder(cfg).gamePath.bytes(), "D:\\");
    for (const Left& l : left)
        EXPECT_EQ(fs::exists(l.path), !l.removed) << pathToUtf8(l.path);
}
