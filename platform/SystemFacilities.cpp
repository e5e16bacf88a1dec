/*
 * Hands out the installed facilities, or else a single TLinuxSystem, which is built on the first
 * SystemFacilities call.
 */
#include "platform/SystemFacilities.h"

#include "platform/LinuxSystem.h"

namespace {

ISystemFacilities *installedFacilities = nullptr;

} // namespace

ISystemFacilities &SystemFacilities()
{
    static TLinuxSystem runningSystem;
    return installedFacilities ? *installedFacilities : runningSystem;
}

void SetSystemFacilities(ISystemFacilities *facilities)
{
    installedFacilities = facilities;
}
