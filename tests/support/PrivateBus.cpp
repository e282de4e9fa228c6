/*
 * Starts a dbus-daemon on a configuration written into the object's own temporary folder and keeps
 * the address the daemon prints. The destructor stops the daemon before the folder holding its
 * socket is removed.
 */
#include "PrivateBus.h"

namespace vidorra::test {

TPrivateBus::TPrivateBus() {
    // Declares a session bus that listens on a socket inside FDir. Any name may be owned and any
    // message sent or eavesdropped.
    WriteFile(FDir.File("bus.conf"),
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir=" + FDir.Path() + "</listen>"
              "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    FDaemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(FDir.File("bus.conf")), "--nofork",
                                  "--print-address=1"});
    // With --print-address=1 the daemon writes its address as one line on standard output. If it
    // does not start or print within 10 s each, FAddress stays empty.
    if (FDaemon.waitForStarted(10000) && FDaemon.waitForReadyRead(10000))
        FAddress = FDaemon.readLine().trimmed().toStdString();
}

TPrivateBus::~TPrivateBus() {
    FDaemon.terminate();
    // Kills the daemon when it ignores SIGTERM for 5 s; the second wait reaps it.
    if (!FDaemon.waitForFinished(5000)) FDaemon.kill();
    FDaemon.waitForFinished(5000);
}

}  // namespace vidorra::test
