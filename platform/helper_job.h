#pragma once
// Jobs that look into the player's file systems, run in the helper process
// (helper_process.h), so that a file system that never answers holds the
// helper and never a thread of the program. A job has a name (the table is
// helper_jobs.cpp), takes its request as a list of fields and gives its
// result as one: the same C++ function the caller would run itself, its
// arguments and its result written out as text (JobWriter, JobReader).
//
// The caller's thread only waits on the helper's pipe, with a stop and a
// limit on the helper's silence; a helper that stops answering is killed and
// left. While it works, a job may tell where it looks now (JobNote): the
// caller's message then names the place that did not answer.
//
// On Windows the job runs on the calling thread.

#include "core/game_programs.h"
#include "platform/helper_process.h"
#include "platform/start_plan.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

using JobFields = std::vector<std::string>;

// Tells the caller where the job looks from now on (a folder, "PATH").
using JobNote = std::function<void(const std::string& where)>;

// A job: the request's fields in, the result's fields out. Runs in the
// helper; anything it throws ends the helper without a result (Failed).
using HelperJob = JobFields (*)(const JobFields& request, const JobNote& note);

// The job of that name; null when there is none.
HelperJob helperJobNamed(std::string_view name);

struct JobAnswer {
    enum Outcome { Done, NoAnswer, Stopped, Failed };
    Outcome outcome = Done;
    JobFields result; // Done: the job's result
    std::string where; // the last place the job told before it stopped; empty when none
    std::string why; // NoAnswer, Failed: in words, "its file system does not answer"
    bool done() const { return outcome == Done; }
};

// Runs job in a helper with request and waits for its result, no longer than
// silence without a word from the helper; stop is asked every few hundredths
// of a second and, once it says yes, ends the wait (Stopped). Fields hold no
// NUL byte (they are the helper's arguments).
JobAnswer runJobApart(std::string_view job, const JobFields& request, const std::function<bool()>& stop = {},
                      std::chrono::milliseconds silence = helperSilence());

// Why a job that looked for what ("maps", "add-ons") in folder gave no
// result: its answer not understood (answered set), or the place it could
// not read and why.
std::string jobFailure(const JobAnswer& answer, bool answered, std::string_view what,
                       const std::filesystem::path& folder);

// Fields written in order, and read back in the same order.
class JobWriter {
public:
    JobWriter& text(std::string value)
    {
        fields_.push_back(std::move(value));
        return *this;
    }
    JobWriter& number(std::int64_t value) { return text(std::to_string(value)); }
    JobWriter& flag(bool value) { return text(value ? "1" : "0"); }
    JobWriter& program(const FoundProgram& program);
    JobWriter& programs(const std::vector<FoundProgram>& programs);
    JobWriter& texts(const std::vector<std::string>& values);
    JobWriter& plan(const StartPlan& plan);
    JobWriter& look(const ProgramLook& look);
    JobFields take() { return std::move(fields_); }

private:
    JobFields fields_;
};

// Reading past the end, or a number that is none, throws std::out_of_range
// or std::invalid_argument.
class JobReader {
public:
    explicit JobReader(const JobFields& fields) : fields_(fields) {}
    const std::string& text() { return fields_.at(at_++); }
    std::int64_t number() { return std::stoll(text()); }
    bool flag() { return text() == "1"; }
    FoundProgram program();
    std::vector<FoundProgram> programs();
    std::vector<std::string> texts();
    StartPlan plan();
    ProgramLook look();
    bool atEnd() const { return at_ >= fields_.size(); }

private:
    const JobFields& fields_;
    std::size_t at_ = 0;
};

} // namespace kestrune::platform
