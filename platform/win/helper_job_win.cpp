// Windows has no helper process: a job runs on the calling thread, which is
// one of the program's workers (a drive that does not answer holds it, as it
// would any Windows program's).

#include "platform/helper_job.h"

#include <exception>

namespace kestrune::platform {

JobAnswer runJobApart(std::string_view job, const JobFields& request, const std::function<bool()>&,
                      std::chrono::milliseconds)
{
    JobAnswer answer;
    const HelperJob work = helperJobNamed(job);
    if (!work) {
        answer.outcome = JobAnswer::Failed;
        answer.why = "there is no such work";
        return answer;
    }
    try {
        answer.result = work(request, [&answer](const std::string& where) { answer.where = where; });
    } catch (const std::exception& e) {
        answer.outcome = JobAnswer::Failed;
        answer.why = e.what();
    }
    return answer;
}

} // namespace kestrune::platform
