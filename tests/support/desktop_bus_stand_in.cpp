// Stands in for logind and the desktop's notification service on a private bus:
// answers Inhibit with a descriptor and Notify with an id, and writes each call
// to standard output, one line each, then "released" when the inhibitor's
// descriptor is closed by every holder.
// Usage: kelvory_bus_stand_in BUS_ADDRESS
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Flushes each line, because output to a pipe is block-buffered and a reader would otherwise wait
// for it.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Replies with the write end of a pipe and leaves a detached thread reading the other end. Nothing
// has to be written: read returns 0 once the last copy of the write end is closed, and that is the
// release.
int Inhibit(sd_bus_message* call, void*, sd_bus_error*) {
    const char *what, *who, *why, *mode;
    if (sd_bus_message_read(call, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
    Say(std::string("inhibit ") + what + "|" + who + "|" + why + "|" + mode);
    int ends[2];
    if (pipe(ends) < 0) return -errno;
    std::thread([readEnd = ends[0]] {
        char byte;
        while (read(readEnd, &byte, 1) > 0) {}
        close(readEnd);
        Say("released");
    }).detach();
    const int result = sd_bus_reply_method_return(call, "h", ends[1]);  // sd-bus sends a copy
    // While this process kept its own write end open, the thread would never see end of file.
    close(ends[1]);
    return result;
}

// Reads the arguments in signature order, as the message has a single read position; the trailing
// integer is left unread. Only the desktop-entry hint is kept, and the last field of the line is
// empty without it.
int Notify(sd_bus_message* call, void*, sd_bus_error*) {
    const char *app, *icon, *summary, *body;
    uint32_t replaces = 0;
    if (sd_bus_message_read(call, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
    sd_bus_message_skip(call, "as");
    std::string entry;
    sd_bus_message_enter_container(call, 'a', "{sv}");
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(call, "s", &key);
        if (std::strcmp(key, "desktop-entry") == 0) {
            const char* value = nullptr;
            sd_bus_message_read(call, "v", "s", &value);
            entry = value;
        } else {
            // An unwanted value must still be passed over, or the entry cannot be exited and the
            // loop cannot reach the next one.
            sd_bus_message_skip(call, "v");
        }
        sd_bus_message_exit_container(call);
    }
    sd_bus_message_exit_container(call);
    Say(std::string("notify ") + app + "|" + icon + "|" + summary + "|" + body + "|" + entry);
    return sd_bus_reply_method_return(call, "u", 1u);
}

const sd_bus_vtable kLogind[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kNotifications[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    sd_bus* bus = nullptr;
    // Descriptor passing has to be negotiated before the start, since the Inhibit reply carries
    // one.
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_negotiate_fds(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        std::fprintf(stderr, "kelvory_bus_stand_in: cannot connect to %s\n", argv[1]);
        return 1;
    }
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kLogind, nullptr);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             kNotifications, nullptr);
    // The objects are registered before the names are claimed, so a caller who finds a name also
    // finds its methods.
    if (sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) {
        return 1;
    }
    Say("ready");
    for (;;) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) return 0;  // the bus went away
        // Waits only when nothing was processed; a positive result means more messages may already
        // be queued.
        if (processed == 0) sd_bus_wait(bus, UINT64_MAX);
    }
}
