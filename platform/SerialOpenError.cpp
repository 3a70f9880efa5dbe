#include "SerialOpenError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

SerialOpenReason Reason(SerialOpenFailure kind, const std::string& device, int error,
                        const std::string& libraryText) {
    SerialOpenReason r;
    r.kind = kind;
    switch (kind) {
        case SerialOpenFailure::Missing:
            r.journalText = std::string("no such device (") + std::strerror(error) + ")";
            r.statusText = "Port " + device + " nie istnieje (urządzenie niepodłączone?)";
            break;
        case SerialOpenFailure::Permission:
            r.journalText = std::string(std::strerror(error)) +
                            "; serial devices belong to the group dialout: sudo usermod -aG "
                            "dialout $USER, then log in again";
            r.statusText = "Brak uprawnień do portu " + device +
                           ": dodaj użytkownika do grupy dialout (sudo usermod -aG dialout "
                           "$USER) i zaloguj się ponownie";
            break;
        case SerialOpenFailure::Busy:
            r.journalText = "used by another program";
            r.statusText = "Port " + device + " jest używany przez inny program";
            break;
        case SerialOpenFailure::Other: {
            const std::string os = error != 0 ? std::strerror(error) : "";
            const bool useful =
                !libraryText.empty() && libraryText != "No error" && libraryText != "Unknown error";
            r.journalText = useful ? libraryText : os.empty() ? std::string("unknown error") : os;
            r.statusText = "Nie można otworzyć portu " + device + ": " + r.journalText;
            break;
        }
    }
    return r;
}

}  // namespace

SerialOpenReason ExplainSerialOpenFailure(const std::string& device,
                                          const std::string& libraryText) {
    errno = 0;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
        // The system would open it, the library did not: it is held by
        // another program (the library's lock file, or the device's
        // exclusive mode that root passes).
        return Reason(SerialOpenFailure::Busy, device, 0, libraryText);
    }
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return Reason(SerialOpenFailure::Missing, device, error, libraryText);
        case EACCES:
        case EPERM:
            return Reason(SerialOpenFailure::Permission, device, error, libraryText);
        case EBUSY:
            return Reason(SerialOpenFailure::Busy, device, error, libraryText);
        default:
            return Reason(SerialOpenFailure::Other, device, error, libraryText);
    }
}
