// The reader must take any bytes; what it gives back must survive a store and
// a second read unchanged whenever it can be stored at all.
#include "core/game_folder_store.h"
#include "core/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kestrune::NativePath read = kestrune::parseGameFolder({reinterpret_cast<const char*>(data), size});
    const std::string& folder = read.bytes();
#ifdef _WIN32
    if (!kestrune::isValidUtf8(folder))
        std::abort();
#endif
    if (!kestrune::isValidUtf8(read.shown()))
        std::abort();
    if (folder.find_first_of("\r\n") != std::string::npos)
        std::abort();
    if (folder.find('"') != std::string::npos)
        return 0; // storing refuses such a folder
    if (kestrune::parseGameFolder(kestrune::encodeGameFolder(read)) != read)
        std::abort();
    return 0;
}
