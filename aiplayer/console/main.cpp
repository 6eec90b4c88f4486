// teldplay: the automated player TELD as an external program, for servers that
// run their automated races' players as programs (report in, orders out):
// the turn report comes on standard input, the orders leave on standard error,
// standard output carries only what went wrong (its readers drop it).
//
//   teldplay [DATA-FOLDER]
//
// The player's memory lives in DATA-FOLDER (default: the working folder). The
// plug-in libteld.so is loaded from the program's own folder only.
#include <dlfcn.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "client/document/AIPlugin.h"

namespace fs = std::filesystem;

namespace {
int Fail(const std::string& why) {
    std::cout << "teldplay: " << why << std::endl;
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return Fail("can't find the program's own folder");
    const fs::path plugin = self.parent_path() / kAIPluginFileName;
    const fs::path folder = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::current_path(ec), ec);
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return Fail("can't use the data folder " + folder.string());

    // The report is read whole before anything else: the server waits for the pipe to drain.
    const std::string report((std::istreambuf_iterator<char>(std::cin)), {});
    if (report.empty()) return Fail("no report on standard input");
    const fs::path reportPath = folder / (".teldplay-" + std::to_string(::getpid()) + ".rep");
    {
        std::ofstream out(reportPath, std::ios::binary | std::ios::trunc);
        out << report;
        if (!out) return Fail("can't write " + reportPath.string());
    }

    void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fs::remove(reportPath, ec);
        return Fail(std::string("can't load the automated player: ") + ::dlerror());
    }
    int result = 0;
    {
        auto factory = reinterpret_cast<AIPluginFactory>(::dlsym(handle, kAIPluginFactory));
        std::unique_ptr<IAIProcessor> player(factory ? factory() : nullptr);
        if (!player) {
            result = Fail("the plug-in has no automated player");
        } else {
            player->SetCurrentDir(QString::fromStdString(folder.string()));
            const QString error = player->Read(QString::fromStdString(reportPath.string()));
            if (!error.isEmpty()) {
                result = Fail(error.toStdString());
            } else {
                // Order texts are 8-bit, as the report was.
                const QByteArray orders = player->Order().toLatin1();
                std::fwrite(orders.constData(), 1, static_cast<size_t>(orders.size()), stderr);
                std::fflush(stderr);
            }
        }
    }
    fs::remove(reportPath, ec);
    ::dlclose(handle);
    return result;
}
