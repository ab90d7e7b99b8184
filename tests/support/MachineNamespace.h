#pragma once
// Runs code in a child process whose private mount namespace shows a machine's files where
// discovery reads them on a real machine:
//   /proc/bus/input/devices        the machine's input-device list, bound over the kernel's
//                                  (read-only); an empty /proc/bus/input when it has none
//   /root/vantor/kbmodel_desc.txt  the machine's model file, absent when it has none; written
//                                  on an overlay whose upper layer is a tmpfs of the namespace
//   working directory              a scratch directory holding the machine's usb_devices
// Mounts made in the namespace vanish with the child; the scratch directory is removed by the
// destructor, so nothing is left on this machine.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/Machine.h"
#include "support/ScratchDirectory.h"

class MachineNamespace {
public:
    // The child's exit status when this system does not give it the namespace or one of its
    // mounts, for whatever reason (no CAP_SYS_ADMIN, no tmpfs or overlay mounts, a chroot whose
    // / is no mount point); Refusal() says which step was refused.
    static constexpr int unavailable = 77;
    // The child's exit status when setting up failed otherwise; Refusal() says how.
    static constexpr int setupFailed = 78;

    explicit MachineNamespace(const Machine& machine) : machine(machine) {
        std::filesystem::create_directory(WorkingDirectory());
        std::filesystem::create_directory(scratch / "layer");
        // Anything but a file there is the completeness test's to report.
        const auto list = machine.File(Machine::usbDevices);
        if (list && std::filesystem::is_regular_file(*list))
            std::filesystem::copy_file(*list, WorkingDirectory() / Machine::usbDevices);
    }
    MachineNamespace(const MachineNamespace&) = delete;
    MachineNamespace& operator=(const MachineNamespace&) = delete;

    // Runs body in a child inside the namespace, in a session of its own (no controlling
    // terminal), standard input /dev/null, standard output and error in files; waits at most
    // limit. The child's exit status (body's result, unavailable, setupFailed), -1 when it was
    // killed or ended by a signal.
    int Run(const std::function<int()>& body, std::chrono::milliseconds limit) const {
        return ChildProcess::Fork([&] {
                   if (!Redirect()) return setupFailed;
                   bool refused = false;
                   const std::string failure = Enter(&refused);
                   if (failure.empty()) return body();
                   std::ofstream(scratch / "refusal") << failure;
                   return refused ? unavailable : setupFailed;
               })
            .Wait(limit);
    }
    std::string Refusal() const { return FileText(scratch / "refusal"); }
    std::string Output() const { return FileText(scratch / "out"); }
    std::string Errors() const { return FileText(scratch / "err"); }
    // The run's working directory, where a body may leave files for the test to read.
    std::filesystem::path WorkingDirectory() const { return scratch / "work"; }

private:
    static constexpr const char* kernelInputDevices = "/proc/bus/input/devices";
    static constexpr const char* modelDescription = "/root/vantor/kbmodel_desc.txt";

    bool Redirect() const {
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool redirected = in >= 0 && out >= 0 && err >= 0 && dup2(in, STDIN_FILENO) >= 0 &&
                                dup2(out, STDOUT_FILENO) >= 0 && dup2(err, STDERR_FILENO) >= 0;
        return redirected && setsid() >= 0;
    }

    // Sets up the namespace in the calling (child) process: "" when done, else what failed;
    // *refused tells that the namespace or a mount was not given. Making / private keeps the
    // mounts from reaching this machine; a chroot's / is no mount point, so it cannot be made
    // private, and the namespace is refused there rather than risk that.
    std::string Enter(bool* refused) const {
        try {
            *refused = true;
            std::string failure = Step(unshare(CLONE_NEWNS), "unshare(CLONE_NEWNS)");
            if (failure.empty())
                failure = Step(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), "making / private");
            if (failure.empty()) failure = PlaceInputList();
            if (failure.empty()) failure = PlaceModel();
            if (!failure.empty()) return failure;
            *refused = false;
            // The console simulation's stand-in list would hide what is mounted here.
            unsetenv("KESTRIN_SIM_INPUT_DEVICES");
            return Step(chdir(WorkingDirectory().c_str()), "chdir");
        } catch (const std::filesystem::filesystem_error& e) {
            *refused = false;
            return e.what();
        }
    }

    static std::string Step(int result, const std::string& what) {
        return result == 0 ? "" : what + ": " + std::strerror(errno);
    }

    std::string PlaceInputList() const {
        const auto list = machine.File(Machine::inputDevices);
        if (!list) {
            return Step(mount("none", "/proc/bus/input", "tmpfs", MS_RDONLY, "mode=0555"),
                        "an empty tmpfs on /proc/bus/input");
        }
        const std::string source = std::filesystem::canonical(*list).string();
        std::string failure = Step(mount(source.c_str(), kernelInputDevices, nullptr, MS_BIND, nullptr),
                                   "binding " + source + " over " + kernelInputDevices);
        if (failure.empty()) {
            // The fixture is the source tree's: nothing in the namespace may change it.
            failure = Step(mount(nullptr, kernelInputDevices, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                           std::string("making ") + kernelInputDevices + " read-only");
        }
        return failure;
    }

    std::string PlaceModel() const {
        const std::filesystem::path file = modelDescription;
        const auto model = machine.File(Machine::modelDescription);
        if (!model && !std::filesystem::exists(file)) return "";
        // The model file's directory may not exist here: the deepest one that does is laid
        // under an overlay, in whose tmpfs upper layer the rest is made.
        std::filesystem::path lower = file.parent_path();
        while (!std::filesystem::is_directory(lower)) lower = lower.parent_path();
        if (lower == lower.root_path()) return "no directory to lay an overlay on for " + file.string();
        const std::filesystem::path layer = scratch / "layer";
        std::string failure =
            Step(mount("none", layer.c_str(), "tmpfs", 0, "mode=0700"), "a tmpfs on " + layer.string());
        if (!failure.empty()) return failure;
        std::filesystem::create_directory(layer / "upper");
        std::filesystem::create_directory(layer / "work");
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + (layer / "upper").string() +
                                    ",workdir=" + (layer / "work").string();
        failure = Step(mount("overlay", lower.c_str(), "overlay", 0, options.c_str()),
                       "an overlay on " + lower.string());
        if (!failure.empty()) return failure;
        std::filesystem::create_directories(file.parent_path());
        if (model)
            std::filesystem::copy_file(*model, file, std::filesystem::copy_options::overwrite_existing);
        else
            std::filesystem::remove(file);
        return "";
    }

    const Machine& machine;
    ScratchDirectory scratchDirectory{"machine"};
    const std::filesystem::path scratch = scratchDirectory.Path();
};
