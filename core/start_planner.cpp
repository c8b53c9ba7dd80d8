/*
 * Decides whether a game can be started with the chosen program and options, and builds its
 * command or a refusal the player can act on. The work is in two steps: readStartFacts looks
 * through the disk for the game's data and a chosen add-on, and planGameStart then judges those
 * facts. The facts must come from the same folder, program and options that planGameStart is
 * given, or its messages and checks speak of another start. The checks run in a fixed order and
 * the first refusal ends them, so the player hears of one problem at a time.
 */
#include "core/start_planner.h"

#include "core/utf8.h"

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

std::string shown(const fs::path& path) { return showableUtf8(pathToUtf8(path)); }

std::string shownFolder(const NativePath& folder)
{
    if (!folder.empty())
        return folder.shown();
    // An empty folder is shown as the current directory. The error_code keeps a failing
    // current_path from throwing; the text is then the separator alone.
    std::error_code ec;
    return shown(fs::current_path(ec)) + static_cast<char>(fs::path::preferred_separator);
}

// "VoidSW (/usr/bin/voidsw)", "Raze (org.zdoom.Raze (Flatpak))".
std::string named(const FoundProgram& program)
{
    return std::string(portName(program.port)) + " (" + showableUtf8(shownProgram(program)) + ")";
}

FoundData readData(const fs::path& file, bool certain)
{
    // The edition starts as Unknown and stays so when the file could not be read. A file the table
    // does not know is opened once more for its edition; for a known one the table's kind decides,
    // and whatever is not shareware, an add-on included, counts as Full.
    FoundData data {file, identifyGrp(file), GrpEdition::Unknown, certain};
    if (!data.identity.known && data.identity.error.empty())
        data.edition = readGrpEdition(file).edition;
    else if (data.identity.known)
        data.edition = data.identity.known->kind == GrpKind::Shareware ? GrpEdition::Shareware : GrpEdition::Full;
    return data;
}

// The versions of kind port plays, as a list for a message.
std::string playedVersions(Port port, bool addons, GrpKind addonKind)
{
    std::string list;
    for (const KnownGrp& known : knownGrps()) {
        // addonKind matters only when addons is true; otherwise full games and shareware are both
        // listed.
        const bool wanted = addons ? known.kind == addonKind
                                   : known.kind == GrpKind::FullGame || known.kind == GrpKind::Shareware;
        if (wanted && plays(port, known))
            list += (list.empty() ? "" : ", ") + std::string(known.title) + " (" + groupedDigits(known.size)
                + " bytes, CRC32 " + crcText(known.crc32) + ")";
    }
    return list;
}

bool isShareware(const FoundData& data) { return data.edition == GrpEdition::Shareware; }

// What the shareware data rules out; empty when nothing.
std::string sharewareProblem(const FoundProgram& program, const FoundData& data, const NativePath& gamePath,
                             const LaunchOptions& options, const KnownGrp* addon)
{
    if (!isShareware(data) || addon) // an add-on's levels and data are checked on their own
        return {};
    const std::string what = "the game's data (" + shown(data.file) + ") is the shareware edition";
    // The level is checked before the map, so when both are ruled out the player is told of the
    // level. Level 4 passes and 5 is refused; a text that gives startLevel no number is let
    // through here.
    if (const std::optional<int> level = startLevel(options.level); level && *level > kSharewareLevels)
        return named(program) + " cannot start level " + std::to_string(*level) + " in " + shownFolder(gamePath)
            + ": " + what + ", which has levels 1-" + std::to_string(kSharewareLevels)
            + " only. Type a start level from 1 to " + std::to_string(kSharewareLevels)
            + " on the Options page, or put the full game's data in the game folder.";
    if (options.useMap)
        return named(program) + " cannot load the map \"" + showableUtf8(options.map) + "\" in "
            + shownFolder(gamePath) + ": " + what
            + ", and the shareware game does not load user maps. Untick \"Use map\" on the Options page, or put "
              "the full game's data in the game folder.";
    return {};
}

std::string lookedText(const FoundProgram& program, const StartFacts& facts)
{
    if (facts.lookedIn.empty() && !facts.data)
        return {};
    std::string places;
    for (const fs::path& place : facts.lookedIn)
        places += (places.empty() ? "" : ", ") + shown(place);
    std::string text = "Kestrune looked for the game's data (SW.GRP) where " + std::string(portName(program.port))
        + " reads it";
    if (!places.empty())
        text += ": " + places;
    if (!facts.data)
        return text + "; it found none there.";
    text += "; " + std::string(portName(program.port)) + " reads " + shown(facts.data->file) + ", which is "
        + dataDescription(*facts.data) + ".";
    return text;
}

} // namespace

std::string groupedDigits(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so a comma put in does not shift the places still to come: 1234567 has
    // 7 digits, gets commas at 4 and then at 1, and becomes 1,234,567. The index is signed because
    // it ends at 0 or below, here at -2.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

std::string crcText(std::uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(crc));
    return text;
}

std::string dataDescription(const FoundData& data)
{
    if (!data.identity.error.empty())
        return "a file Kestrune could not read (" + data.identity.error + ")";
    if (data.identity.known)
        return std::string(data.identity.known->title);
    const std::string size = groupedDigits(data.identity.size) + " bytes";
    return data.identity.crc32 ? "a version Kestrune does not know (" + size + ", CRC32 "
            + crcText(*data.identity.crc32) + ")"
                               : "a version Kestrune does not know (" + size + ")";
}

StartFacts readStartFacts(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options,
                          const fs::path& home, const Environment& env, const PlaceNote& note)
{
    auto look = [&](const fs::path& place) {
        if (note)
            note(place);
    };
    StartFacts facts;
    const fs::path folder = gamePath.folder();
    look(folder);
    std::error_code ec;
    // Links are followed, so the name is that of the real folder; if that fails, the name comes
    // from the path as given.
    const fs::path real = fs::canonical(folder, ec);
    facts.realFolderName = pathToUtf8((ec ? folder : real).filename());

    const Port port = program.port;
    std::vector<DataPlace> places;
    // The 1997 game gets no place at all, so its facts hold no data and planGameStart ends before
    // its checks on the data.
    if (port == Port::Raze || port == Port::None || !program.native) {
        // Raze is told the game folder's file; the 1997 game and the Windows
        // builds read their own folder.
        if (port != Port::None)
            places.push_back({folder, false, true, true});
    } else {
        PortSetup setup;
        setup.program = fs::absolute(pathFromUtf8(program.path), ec);
        setup.gameFolder = folder;
        setup.home = home;
        setup.env = env;
        if (port == Port::Jfsw) {
            look(setup.program);
            // The order matters: jfswFolder needs the data folder read from the program file, and
            // dataPlaces below needs both that folder and whether jfsw uses the game folder.
            setup.jfswData = jfswBuiltDataFolder(setup.program);
            facts.jfsw = jfswFolder(setup.program, folder, home, setup.jfswData);
            setup.jfswUsesGameFolder = facts.jfsw.usesGameFolder();
        } else if (port == Port::VoidSW) {
            setup.voidswUsesGameFolder = fs::exists(folder / kJfswOwnFolderFile, ec);
            setup.gogInstalls = gogInstalls(home);
        }
        places = dataPlaces(port, setup);
    }
    // The first place that has data wins, as the places stand in the port's own order. The loop
    // still runs to the end, because lookedIn and addonPlaces must name every place for the
    // messages and the add-on search.
    for (const DataPlace& place : places) {
        facts.lookedIn.push_back(place.folder);
        if (place.addons)
            facts.addonPlaces.push_back(place.addonFolder());
        if (facts.data)
            continue;
        look(place.folder);
        if (const std::string name = gameDataName(pathToUtf8(place.folder) + '/'); !name.empty()) {
            const fs::path file = place.folder / pathFromUtf8(name);
            look(file);
            facts.data = readData(file, place.certain);
        }
    }

    if (options.useMap && options.addon && playsAddons(port)) {
        const fs::path name = pathFromUtf8(options.map);
        std::vector<fs::path> candidates;
        // A port that takes a switch finds the add-on itself, so only its addons folders count.
        // The others are handed the file, which is looked for in the game folder.
        if (portRow(port).addon == AddonWay::Switch) {
            for (const fs::path& addons : facts.addonPlaces)
                candidates.push_back(addons / name);
        } else {
            candidates.push_back(folder / name);
        }
        for (const fs::path& file : candidates) {
            look(file);
            if (fs::exists(file, ec)) {
                facts.addon = readData(file, true);
                break;
            }
        }
    }
    return facts;
}

StartDecision planGameStart(const NativePath& gamePath, const FoundProgram& chosen, const LaunchOptions& chosenOptions,
                            const StartFacts& facts)
{
    StartDecision d;
    FoundProgram program = chosen;
    LaunchOptions options = chosenOptions;
    const PortRow& row = portRow(program.port);
    if (row.dataByName) {
        program.folderName = facts.realFolderName;
        program.data = facts.data ? pathToUtf8(facts.data->file.filename()) : std::string();
    }

    // The add-on chosen, as it is now.
    const bool addonChosen = options.useMap && options.addon && playsAddons(program.port);
    if (addonChosen) {
        const KnownGrp* now = facts.addon ? facts.addon->identity.known : nullptr;
        // A port with the switch gets a refusal of its own here, since a copy of the add-on in the
        // game folder does not help it. The other ports fall to the check below when the file is
        // missing.
        if (!facts.addon && row.addon == AddonWay::Switch) {
            std::string places;
            for (const fs::path& place : facts.addonPlaces)
                places += (places.empty() ? "" : ", ") + shown(place);
            d.refusal = named(program) + " cannot play " + showableUtf8(options.map)
                + ": it plays add-ons only from the addons folder of the Steam or GOG copy of the game it finds"
                + (places.empty() ? std::string(", and it finds none") : " (" + places + ")")
                + ", and the file is not there. Put it there, or choose jfsw or Raze on the Setup page, which "
                  "play it from the game folder.";
            return d;
        }
        if (!now || !isAddon(*now)) {
            const fs::path file = facts.addon ? facts.addon->file : gamePath.folder() / pathFromUtf8(options.map);
            const std::string why = !facts.addon ? "there is no such file"
                : !facts.addon->identity.error.empty()
                ? facts.addon->identity.error
                : groupedDigits(facts.addon->identity.size) + " bytes";
            d.refusal = shown(file) + " is no longer the file of an add-on (" + why
                + "): choose the map again in the list beside \"Use map\".";
            return d;
        }
        // The command follows what the file is now, not what it was when chosen, so a file since
        // replaced by another known add-on is started as that one.
        options.addon = now;
    }

    // A map in a pack or a sub-folder, for a program that loads only those
    // in the game folder itself.
    const bool packed = options.useMap && !addonChosen && !options.mapPack.empty();
    const bool inSubfolder = options.useMap && !addonChosen && options.map.find('/') != std::string::npos;
    // A packed map is judged by the pack rule alone: "maps/a.map" inside a pack is not taken for a
    // map in a sub-folder, even though its name holds a '/'.
    if ((packed && row.pack == PackWay::None) || (!packed && inSubfolder && !row.subfolderMaps)) {
        d.refusal = named(program) + " cannot load the map \"" + showableUtf8(options.map) + "\" from "
            + (packed ? showableUtf8(options.mapPack) : "a sub-folder of " + shownFolder(gamePath))
            + ": it loads only maps that lie in the game folder itself. Choose one of those, or choose jfsw, VoidSW "
              "or Raze on the Setup page.";
        return d;
    }

    const LaunchBuild built = buildLaunchCommand(gamePath, program, options);
    if (!built.ok()) {
        d.refusal = built.error;
        return d;
    }
    // The command is set before the checks on the data, so a decision can hold both a command and
    // a refusal; a caller must look at refusal first.
    d.command = built.command;
    // What the player is told should the program end early: only when the
    // data was not found, or is a file Kestrune does not know.
    if (program.port != Port::None
        && (!facts.data || !facts.data->identity.known || !facts.data->certain))
        d.looked = lookedText(program, facts);
    if (program.port == Port::Jfsw && program.native) {
        d.askJfsw = facts.jfsw.needsQuestion();
        d.jfswConfig = facts.jfsw.hasConfig;
    }
    // Data that was not found does not refuse the start; looked, set above, is there to explain an
    // early end.
    if (program.port == Port::None || !facts.data)
        return d;

    // Only what is known to the letter refuses a start.
    const FoundData& data = *facts.data;
    // Null when the file is unknown or it is not certain that the port reads it; the two checks
    // below then let the start pass.
    const KnownGrp* known = data.certain ? data.identity.known : nullptr;
    const KnownGrp* addon = addonChosen ? options.addon : nullptr;
    if (known && !isAddon(*known) && !plays(program.port, *known)) {
        d.refusal = named(program) + " will not play the game's data " + shown(data.file) + ": it is "
            + std::string(known->title) + ", and " + portName(program.port) + " plays only these versions of it: "
            + playedVersions(program.port, false, GrpKind::FullGame)
            + ". Put one of them in the game folder, or choose another program on the Setup page.";
        return d;
    }
    // jfsw plays Wanton Destruction as a game of its own.
    const bool needsFullGame
        = addon && !(row.addon == AddonWay::GrpVariable && addon->kind == GrpKind::WantonDestruction);
    // Compares addresses, not contents, so identity.known must point to the very entry
    // fullGameForAddons() returns. With Twin Dragon chosen, known shareware data is refused here;
    // for jfsw with Wanton Destruction needsFullGame is false and any data passes.
    if (needsFullGame && known && known != &fullGameForAddons()) {
        const KnownGrp& full = fullGameForAddons();
        d.refusal = std::string(addonName(addon->kind)) + " (" + showableUtf8(options.map) + ") needs the full game's "
            + "data where " + named(program) + " looks for it: SW.GRP of " + std::string(full.title) + " ("
            + groupedDigits(full.size) + " bytes, CRC32 " + crcText(full.crc32) + "). " + shown(data.file)
            + " is not that: it is " + std::string(known->title) + ". Put that file there, or untick \"Use map\".";
        return d;
    }
    // Tests certain rather than known, because readGrpEdition can find a file to be shareware that
    // the table does not know, and the limits on levels and maps are applied to it as well.
    if (data.certain)
        d.refusal = sharewareProblem(program, data, gamePath, options, addon);
    return d;
}

} // namespace kestrune
