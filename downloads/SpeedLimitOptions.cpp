/*
 * Hands the limiter a callback that reads the options whenever it is called, so they must live
 * until null replaces them.
 */
#include "downloads/SpeedLimitOptions.h"

#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/SpeedLimit.h"

void InstallSpeedLimitFromOptions(const TProgrammOptions *options)
{
    if (!options) {
        SpeedLimiter().SetLimitProvider({});
        return;
    }
    SpeedLimiter().SetLimitProvider(
        [options] { return AppContext().MainWindow ? options->GetSpeedLimit() : TSpeedLimit::NoLimit; });
}
