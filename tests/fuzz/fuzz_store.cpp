// The reader must take any bytes; what it gives back must survive a store and
// a second read unchanged whenever it can be stored at all.
#include "core/game_folder_store.h"
#include "core/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = kestrune::parseGameFolder({reinterpret_cast<const char*>(data), size});
    if (!kestrune::isValidUtf8(folder))
        std::abort();
    if (folder.find_first_of("\r\n") != std::string::npos)
        std::abort();
    if (folder.find('"') != std::string::npos)
        return 0; // storing refuses such a folder
    if (kestrune::parseGameFolder(kestrune::encodeGameFolder(folder)) != folder)
        std::abort();
    return 0;
}
