#pragma once
// Runs outside tools as real processes.
#include "platform/Tools.h"

namespace ondrala {

class SpawnToolRunner : public ToolRunner {
  public:
    using ToolRunner::run;
    Result<int> run(const std::string& tool, const std::vector<std::string>& arguments,
                    ToolOutput output) override;
};

} // namespace ondrala
