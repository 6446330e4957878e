#include "session/SpawnToolRunner.h"

#include "session/ChildProcess.h"

namespace ondrala {

Result<int> SpawnToolRunner::run(const std::string& tool,
                                 const std::vector<std::string>& arguments) {
    return runProcess(tool, arguments);
}

} // namespace ondrala
