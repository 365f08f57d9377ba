#include "channels/SerialSettings.h"

namespace {

using Parity = platform::SerialDevice::Parity;
using StopBits = platform::SerialDevice::StopBits;

// 1 is even and 2 odd, the reverse of the device control block's own numbering.
std::optional<Parity> ParityFor(int nParity) {
    switch (nParity) {
        case 0:
            return Parity::None;
        case 1:
            return Parity::Even;
        case 2:
            return Parity::Odd;
        case 3:
            return Parity::Mark;
        case 4:
            return Parity::Space;
        default:
            return std::nullopt;
    }
}

std::optional<StopBits> StopBitsFor(int nStopBits) {
    switch (nStopBits) {
        case 0:
            return StopBits::One;
        case 1:
            return StopBits::OneAndHalf;
        case 2:
            return StopBits::Two;
        default:
            return std::nullopt;
    }
}

}  // namespace

platform::SerialDevice::Line ToSerialLine(const SerialSettings& settings) {
    platform::SerialDevice::Line line;
    line.baudRate = settings.nBaudRate;
    line.dataBits = settings.nDataBits & 0xFF;
    line.parity = ParityFor(settings.nParity);
    line.stopBits = StopBitsFor(settings.nStopBits);
    line.ctsRtsFlow = settings.bCtsRtsFlow != 0;
    line.dsrDtrFlow = settings.bDsrDtrFlow != 0;
    line.xonXoff = (settings.bXonXoff & 1) != 0;
    line.parityCheck = (settings.bParityCheck & 1) != 0;
    return line;
}
