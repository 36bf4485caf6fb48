// The launcher of Rarad devices, which start "\Windows\RaradNavi.exe" in place of their own player: it
// starts the navigation application on the device's memory card, and when the application is not
// there it says so in a message box. Run on the device, whose root is the host folder named by
// TARVESSA_DEVICE_ROOT; what it shows goes to the device's screen record (DeviceScreen.h).

#include "tools/device_simulator/DeviceConfig.h"
#include "tools/device_simulator/DevicePath.h"
#include "tools/device_simulator/DeviceScreen.h"

#include <cstdio>

namespace
{

constexpr char16_t kApplication[] = u"\\sdmmc\\Program Files\\Velmar Software\\Rovenna\\Rovenna.exe";
constexpr char kApplicationPath[] = "\\sdmmc\\Program Files\\Velmar Software\\Rovenna\\Rovenna.exe";

} // namespace

int main()
{
    namespace device = tools::device_simulator;
    const device::DeviceConfig config = device::ReadDeviceConfig();
    if (config.root.empty())
    {
        std::fprintf(stderr, "rarad_launcher: TARVESSA_DEVICE_ROOT is not set\n");
        return 2;
    }
    device::ResolvedPath application;
    if (device::ResolveDevicePath(config.root, kApplication, false, application) == 0 && application.exists &&
        !application.isDirectory)
    {
        return device::ShowProgramStart(config, kApplicationPath) ? 0 : 3;
    }
    device::ShowMessageBox(config, "ERROR", "Rovenna.exe not found. Please check your memory card!");
    return 1;
}
