/*
 * Turns an errno value from opening or locking a serial port into a pair of explanations.
 * SerialOpenReasonOf sorts the number into one of four kinds, then Reason builds both texts for
 * that kind. The device name goes only into the status text; the journal text carries the system's
 * own wording where that helps. Nothing is kept between calls.
 */
#include "SerialOpenError.h"

#include <cerrno>
#include <cstring>

namespace {

SerialOpenReason Reason(SerialOpenFailure kind, const std::string& device, int error) {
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
        // The journal text has to be set first here, because the status text ends with it. With
        // error 0 there is no system message worth showing, so "unknown error" stands in.
        case SerialOpenFailure::Other: {
            r.journalText = error != 0 ? std::strerror(error) : "unknown error";
            r.statusText = "Nie można otworzyć portu " + device + ": " + r.journalText;
            break;
        }
    }
    return r;
}

}  // namespace

SerialOpenReason SerialOpenReasonOf(const std::string& device, int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        // ENOTDIR means that a part of the path before the last name is not a directory, so the
        // device cannot exist there either.
        case ENOTDIR:
            return Reason(SerialOpenFailure::Missing, device, error);
        case EACCES:
        case EPERM:
            return Reason(SerialOpenFailure::Permission, device, error);
        case EBUSY:
        case EWOULDBLOCK:
            return Reason(SerialOpenFailure::Busy, device, error);
        default:
            return Reason(SerialOpenFailure::Other, device, error);
    }
}
