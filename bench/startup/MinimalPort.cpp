// minimal_port: the least a Qt Core program does to ask the station: make
// the application object, open the port, set the line (raw, 9600 baud) and
// write the query; startup_bench measures it as the floor of a start.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) return 2;
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(fd, TCSANOW, &t);
    static const char kQuery[] = "at+state?";
    const bool written = ::write(fd, kQuery, sizeof kQuery - 1) == sizeof kQuery - 1;
    ::close(fd);
    return written ? 0 : 2;
}
