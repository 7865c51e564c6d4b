#include "app/core/progress_throttle.h"

namespace orvane {

ProgressThrottle::ProgressThrottle(int interval_ms) : interval_ms_(interval_ms) {}

bool ProgressThrottle::due()
{
    if (last_.isValid() && last_.elapsed() < interval_ms_)
        return false;
    last_.start();
    return true;
}

} // namespace orvane
