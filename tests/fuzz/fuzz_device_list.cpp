// Property: whatever adb answers, the serial option is empty or "-s SERIAL " naming exactly one
// argument without a space, and the chooser is asked only with the answer's own entries.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "process/CommandLine.h"
#include "workflow/DeviceList.h"

namespace {

class LastEntryChooser final : public velmora::workflow::DeviceChooser {
 public:
  bool ChooseDevice(const std::vector<std::string>& entries, std::string& chosen) override {
    if (entries.empty()) std::abort();
    chosen = entries.back();
    return true;
  }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::workflow;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  LastEntryChooser chooser;
  const DeviceListResult result = ReadDeviceList(answer, chooser);
  const std::string& option = result.serialOption;
  if (result.outcome != DeviceOutcome::DeviceChosen) {
    Check(option.empty());
    return 0;
  }
  Check(option.starts_with("-s ") && option.ends_with(" ") && option.size() > 4);
  const std::vector<std::string> args = velmora::process::SplitCommandLine(option);
  Check(args.size() == 2 && args[0] == "-s");
  Check(!args[1].empty() && args[1].find(' ') == std::string::npos);
  Check(answer.find(args[1]) != std::string_view::npos);
  return 0;
}
