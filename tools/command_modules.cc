#include "tools/command_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "eventfile/error.h"

#ifndef BRIMDAY_VERSION
#define BRIMDAY_VERSION "unknown"
#endif
// The modules' folder from the program's, as installed (and mirrored in the
// build tree): set by the build from its install folders.
#ifndef BRIMDAY_MODULE_DIR_FROM_PROGRAM
#define BRIMDAY_MODULE_DIR_FROM_PROGRAM "../lib/brimday"
#endif

namespace brimday {

namespace {

struct Linked {
  const CalendarCommands* calendar = nullptr;
  const SyncCommands* sync = nullptr;
};
Linked& LinkedTables() {
  static Linked linked;
  return linked;
}

// The program's own file, as the kernel names it: nothing the environment
// says changes it.
std::string RunningProgram() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) {
    const int error_number = n < 0 ? errno : ENAMETOOLONG;
    throw Error("cannot find this program's own file (/proc/self/exe): " +
                    std::string(std::strerror(error_number)),
                Error::Kind::kOther, error_number);
  }
  path.resize(static_cast<size_t>(n));
  return path;
}

Error CannotLoad(const char* what, const std::string& why) {
  return Error(std::string("cannot load ") + what + " (" + why + ")")
      .WithCause("brimday-events is installed incompletely; reinstall brimday");
}

// The module's entry, loaded once; never unloaded, as the work it hands out
// runs until the process ends.
const CommandModule& Load(const char* file_name, const char* what) {
  const std::string path = ModulePath(RunningProgram(), file_name);
  // RTLD_NOW: a module that lacks a symbol fails here, with its name, and
  // not halfway through its work. RTLD_LOCAL: its libraries stay its own.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw CannotLoad(what, why != nullptr ? why : path);
  }
  auto entry = reinterpret_cast<CommandModuleEntry>(::dlsym(handle, kModuleEntryName));
  const CommandModule* module = entry != nullptr ? entry() : nullptr;
  std::string refused;
  if (module == nullptr) {
    refused = path + " is no module of brimday-events";
  } else if (module->build == nullptr || std::strcmp(module->build, CommandModuleBuild()) != 0) {
    refused = path + " is from " + (module->build != nullptr ? module->build : "another build") +
              ", this program from " + CommandModuleBuild();
  }
  if (!refused.empty()) {
    ::dlclose(handle);
    throw CannotLoad(what, refused);
  }
  return *module;
}

}  // namespace

const char* CommandModuleBuild() { return "brimday " BRIMDAY_VERSION " commands 3"; }

std::string ModulePath(const std::string& program, const std::string& file_name) {
  const size_t slash = program.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
  return folder + "/" + BRIMDAY_MODULE_DIR_FROM_PROGRAM + "/" + file_name;
}

void UseLinkedCommands(const CalendarCommands* calendar, const SyncCommands* sync) {
  LinkedTables().calendar = calendar;
  LinkedTables().sync = sync;
}

// Each loaded on the first call; a failed load is tried again on the next.
const CalendarCommands& LoadedCalendarCommands() {
  if (const CalendarCommands* linked = LinkedTables().calendar) return *linked;
  static const CalendarCommands& loaded = []() -> const CalendarCommands& {
    const CommandModule& module = Load(kCalendarModuleFile, "the calendar commands");
    if (module.calendar == nullptr) {
      throw CannotLoad("the calendar commands",
                       std::string(kCalendarModuleFile) + " holds no calendar commands");
    }
    return *module.calendar;
  }();
  return loaded;
}

const SyncCommands& LoadedSyncCommands() {
  if (const SyncCommands* linked = LinkedTables().sync) return *linked;
  static const SyncCommands& loaded = []() -> const SyncCommands& {
    const CommandModule& module = Load(kSyncModuleFile, "the sync commands");
    if (module.sync == nullptr) {
      throw CannotLoad("the sync commands",
                       std::string(kSyncModuleFile) + " holds no sync commands");
    }
    return *module.sync;
  }();
  return loaded;
}

const SecretServiceCalls& LoadedSecretService() {
  static const SecretServiceCalls& loaded = []() -> const SecretServiceCalls& {
    const CommandModule& module = Load(kSecretsModuleFile, "the desktop's secret store");
    if (module.secrets == nullptr) {
      throw CannotLoad("the desktop's secret store",
                       std::string(kSecretsModuleFile) + " holds no secret store");
    }
    return *module.secrets;
  }();
  return loaded;
}

}  // namespace brimday
